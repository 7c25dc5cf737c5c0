/*
 * Opens one port, times it and turns the figures into a table and a verdict. checkPort() picks the
 * clock, opens the port and hands it to measure(), then casts the port to its concrete type to
 * judge whether line changes stay in order with the bytes. Port and measurement share one Clock,
 * so a simulated port is timed in its own time. A port error ends the check with exit code 1 and
 * the error's text, except missing modem lines on an open port, which count as a finding.
 */
#include "app/port_check.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/port_factory.h"
#include "app/port_listing.h"
#include "platform/ftdi/ftdi_bitbang_port.h"
#include "platform/serial/port_list.h"
#include "platform/serial/tty_port.h"
#include "sim/sim_options.h"

namespace app {
namespace {

using platform::Nanos;

std::string ms(Nanos t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", double(t) / 1e6);
    return text;
}

std::string number(double v, int decimals = 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

struct Row {
    std::string what, value;
};

// Values start two columns after the longest label. With "driver, kind" (12) as the longest,
// "port" (4) gets 12 + 2 - 4 = 10 spaces; since w is the maximum, the unsigned subtraction cannot
// wrap.
std::string table(const std::vector<Row>& rows) {
    std::size_t w = 0;
    for (const Row& r : rows) w = std::max(w, r.what.size());
    std::string out;
    for (const Row& r : rows) out += r.what + std::string(w + 2 - r.what.size(), ' ') + r.value + "\n";
    return out;
}

struct Figures {
    Nanos changeIdle = 0;        // a line change with nothing queued
    Nanos changeAfter = 0;       // a line change right after a burst, from the burst's write on
    Nanos burstWire = 0;         // the burst's wire time
    std::optional<Nanos> drain;  // tcdrain after a burst, from the write on (tty ports)
    double bytesPerSecond = 0;
    bool modemLines = true;
};

// At 115200 baud and 10 bits a frame this is about 5.56 ms on the wire, at 9600 about 66.7 ms.
constexpr std::size_t kBurst = 64;

// The same calls on every port: line changes alone, then after a burst of
// clock bytes (which shift nothing: DTR stays released), then a long run.
Figures measure(platform::SerialPort& port, platform::Clock& clock, const platform::SerialSettings& s) {
    Figures f;
    const Nanos frame = s.frameNanos();
    f.burstWire = Nanos(kBurst) * frame;
    const std::vector<std::uint8_t> burst(kBurst, 0xFF);
    try {
        port.setRts(false);
        Nanos t0 = clock.now();
        // RTS starts released, so each of the eight calls asks for a real change; the mean is
        // kept.
        for (int k = 0; k < 8; ++k) port.setRts(k % 2 == 0);
        f.changeIdle = (clock.now() - t0) / 8;
        port.setRts(false);
        t0 = clock.now();
        // The time runs from before the write, so a port that holds the line change back until the
        // bytes are out shows about burstWire here.
        port.output(burst);
        port.setRts(true);
        port.input();
        f.changeAfter = clock.now() - t0;
        port.setRts(false);
    } catch (const platform::PortError& e) {
        // Only this kind is a finding: the drain and byte rate below need no modem lines and are
        // still measured. Other errors go on to checkPort().
        if (e.kind() != platform::PortError::Kind::NoModemLines) throw;
        f.modemLines = false;
    }
    if (auto* tty = dynamic_cast<platform::TtyPort*>(&port)) {
        const Nanos t0 = clock.now();
        // Written to the device directly, not through port.output(), so the figure is that of the
        // device's own drain.
        tty->device().write(burst);
        tty->device().drain();
        f.drain = clock.now() - t0;
        // What the chip may still hold leaves before the run is timed.
        clock.waitUntil(clock.now() + f.burstWire);
    }
    // A quarter of a second of bytes written as Tapstep writes them, a byte
    // at a time with one byte allowed ahead of the line: the rate at which
    // the port takes them is the rate the line carries them.
    const std::size_t n = std::max<std::size_t>(64, static_cast<std::size_t>(0.25e9 / double(frame)));
    // What the line changes above left on the way (a chip's buffer, the
    // states in flight) is gone first, and the first bytes, which only fill
    // the queue, are not counted.
    clock.waitUntil(clock.now() + f.burstWire + 20 * platform::kMillisecond);
    port.setOutputQueueLimit(1);
    constexpr std::size_t kFill = 16;
    // n is a quarter of a second of frames, about 2880 at 115200 8N1 and 240 at 9600; the floor of
    // 64 takes over below 2560 baud.
    Nanos t0 = clock.now();
    for (std::size_t i = 0; i < n + kFill; ++i) {
        // Restarted just before byte 17, so exactly n bytes are timed after the 16 that fill the
        // queue.
        if (i == kFill) t0 = clock.now();
        port.output(std::uint8_t{0xFF});
        port.inBufferCount();
    }
    // Taking at least n - 1 frames caps the rate at n / (n - 1) of the line's: with 240 bytes at
    // 9600 baud, about 964 bytes/s against 960. It also keeps a zero time out of the division
    // below.
    const Nanos took = std::max<Nanos>(clock.now() - t0, Nanos(n - 1) * frame);
    port.setOutputQueueLimit(SIZE_MAX);
    f.bytesPerSecond = double(n) * 1e9 / double(took);
    return f;
}

}  // namespace

// These repeat the kSettings of the two programs, so a change there has to be made here too.
const char* settingsFor(CheckFor what) { return what == CheckFor::Levels ? "9600,N,8,1" : "115200,N,8,1"; }

PortCheckReport checkPort(const std::string& name, CheckFor what, const std::string& settingsText) {
    PortCheckReport report;
    const bool simulated = sim::isSimulatedPortName(name);
    // A simulated port runs on a clock of its own: the model's figures, at once.
    platform::VirtualClock virtualClock;
    platform::SteadyClock steadyClock;
    platform::Clock& clock = simulated ? static_cast<platform::Clock&>(virtualClock) : steadyClock;
    // Declared before the port, as the clocks are, because the warning callback writes here by
    // reference and locals are destroyed in reverse order.
    std::vector<std::string> notes;
    OpenedPort opened = openPort(name, clock, [&](const std::string& w) { notes.push_back(w); });
    platform::SerialPort& port = *opened.port;
    const platform::SerialSettings settings = platform::parseSerialSettings(settingsText);
    try {
        port.open(settingsText);
        // Released at once and throughout: the panel latches nothing.
        port.setDtr(false);
    } catch (const platform::PortError& e) {
        // A device without modem lines can refuse setDtr() after a successful open, and the check
        // goes on; the same kind on a port that is not open is a failure.
        if (e.kind() != platform::PortError::Kind::NoModemLines || !port.isOpen()) {
            report.exitCode = 1;
            report.text = std::string(e.what()) + "\n";
            return report;
        }
    }
    std::vector<Row> rows;
    const std::string model = simulated ? " (model figures: a model of the hardware, not the hardware)" : "";
    rows.push_back({"port", port.deviceName() + model});
    Figures f;
    try {
        f = measure(port, clock, settings);
    } catch (const platform::PortError& e) {
        port.close();
        report.exitCode = 1;
        report.text = std::string(e.what()) + "\n";
        return report;
    }
    // Bytes per second: 115200 / 10 = 11520, or 960 at 9600 baud. rateHolds allows 3 % less, so
    // 9600 baud needs at least 931.2.
    const double most = double(settings.baud) / settings.frameBits();
    const bool rateHolds = f.bytesPerSecond >= 0.97 * most;

    bool ordered = false;
    std::string why, todo;
    auto* tty = dynamic_cast<platform::TtyPort*>(&port);
    auto* chip = dynamic_cast<platform::FtdiBitBangPort*>(&port);
    if (tty) {
        const platform::DriverWay& way = tty->way();
        const std::string driver = tty->driver().name.empty() ? "?" : tty->driver().name;
        rows.push_back({"driver, kind", driver + ", " + kindName(way.kind)});
        // One frame of grace: at 115200 baud a drain of 63 frames, about 5.47 ms, still counts as
        // waiting for all 64.
        const bool drainWaited = f.drain && *f.drain + settings.frameNanos() >= f.burstWire;
        rows.push_back({"drain", "tcdrain after " + std::to_string(kBurst) + " bytes returned after " + ms(*f.drain) +
                                     " (their wire time " + ms(f.burstWire) + "): " +
                                     (drainWaited ? "it waited for the wire" : "it did NOT wait for the wire")});
        switch (way.kind) {
            case platform::PortKind::Uart: ordered = true; break;
            case platform::PortKind::UsbAdapter:
                // A USB adapter needs both the driver table's word and the measured wait. If both
                // are missing, the reason given is the measured one.
                ordered = way.ordered && drainWaited;
                if (!ordered)
                    why = drainWaited ? "its driver (" + driver + ") is not known to wait for the adapter's chip"
                                      : "tcdrain returns while the bytes are still in the adapter, so a change of "
                                        "RTS or DTR can overtake them";
                break;
            case platform::PortKind::Pty: why = "a pty has no RTS or DTR"; break;
            case platform::PortKind::Unknown:
                why = "neither sysfs nor the device number says which driver it is";
                break;
        }
        if (!f.modemLines) why = "the device has no modem control lines (RTS, DTR)";
        // Stands only when the panel verdict below is negative; the other outcomes overwrite it.
        todo =
            "use a 16550-style UART (a COM port on the board, a PCI/PCIe card), an FTDI or CP210x USB adapter, or "
            "an FTDI chip in bit-bang mode (--port ftdi)";
    } else if (chip) {
        const auto& c = chip->chipClock();
        rows.push_back(
            {"driver, kind", "libftdi, FTDI bit-bang (" + (c.chip.model.empty() ? "FTDI" : c.chip.model) + ")"});
        rows.push_back(
            {"chip clock", number(c.measuredTicksPerSecond) +
                               " states/s measured under the table's divisor: " + number(c.measuredTicksPerBaud, 2) +
                               " states per baud of its generator (its table says " + number(c.tableTicksPerBaud, 0) +
                               "); set to " + number(c.ticksPerSecond) + " (" + std::to_string(c.ticksPerBit) +
                               " a bit, bit time " + number(1e6 * c.ticksPerBit / c.ticksPerSecond, 2) + " us)"});
        ordered = true;
    } else {
        rows.push_back({"driver, kind", "the simulated 16550 line"});
        ordered = true;
    }
    if (f.modemLines) {
        rows.push_back({"line change", ms(f.changeIdle) + " with nothing queued; " + ms(f.changeAfter) + " after " +
                                           std::to_string(kBurst) + " bytes (their wire time " + ms(f.burstWire) +
                                           ")"});
    } else {
        rows.push_back({"line change", "none: no RTS or DTR on this device"});
    }
    rows.push_back({"byte rate", number(f.bytesPerSecond) + " bytes/s at " + std::to_string(settings.baud) +
                                     " baud (the line's most: " + number(most) + ")"});
    port.close();

    // The panel is judged by order alone and Tapstep by byte rate alone; the table shows the same
    // figures for both.
    if (what == CheckFor::Panel) {
        if (ordered) {
            report.verdict = "the panel programs keep the bits in order here";
            todo = "nothing";
        } else {
            report.verdict = "they cannot guarantee the order here: " + why;
        }
    } else {
        if (rateHolds) {
            report.verdict = "Tapstep's level holds here: its byte back to back, " + number(f.bytesPerSecond) +
                             " bytes/s of the line's " + number(most);
            todo = "nothing";
        } else {
            report.verdict = "Tapstep's level does not hold here: only " + number(f.bytesPerSecond) + " bytes/s of " +
                             number(most) + ", the line idles between bytes";
            todo = "use a 16550-style UART or a USB adapter whose driver keeps its queue full";
        }
    }
    // exitCode stays 0 even when the verdict is negative, because the measurement itself
    // succeeded.
    report.text = table(rows);
    for (const std::string& n : notes) report.text += "note: " + n + "\n";
    report.text += otherPortUsersNote(platform::runningPrograms({"ModemManager", "brltty"}));
    report.text += "verdict: " + report.verdict + "\n";
    report.text += "what to do: " + todo + "\n";
    return report;
}

}  // namespace app
