/*
 * Gathers facts about the machine's ports and words them as a table. portListing() collects the
 * serial ports, then the FTDI chips, then the one simulated row, as PortListRow values, and
 * formatPortList() lines them up; notes on running programs follow. portListRow() takes its
 * wording from guaranteeText() for a usable port and from refusalText() for a refused one. The
 * functions keep no state between calls.
 */
#include "app/port_listing.h"

#include <algorithm>

#include "platform/serial/port_texts.h"
#include "sim/sim_options.h"

namespace app {

using platform::PortKind;
using platform::PortRefusal;

const char* kindName(PortKind kind) {
    switch (kind) {
        case PortKind::Uart: return "UART";
        case PortKind::UsbAdapter: return "USB adapter";
        case PortKind::Pty: return "pty";
        // Also catches a kind added to the enum later, which would be listed as unknown until it
        // gets a case.
        default: return "unknown";
    }
}

std::string guaranteeText(const platform::TtyDriver& driver) {
    const platform::DriverWay way = platform::driverWay(driver);
    switch (way.kind) {
        case PortKind::Uart: return "line changes kept in order with the bytes (live transmitter-empty)";
        case PortKind::Pty: return "no RTS/DTR: not for the panel programs; Tapstep paced by wire time";
        case PortKind::Unknown:
            return "driver not known: line changes wait for tcdrain and the wire time; order NOT guaranteed";
        // The only kind whose answer depends on way.ordered, which is read after the switch.
        case PortKind::UsbAdapter: break;
    }
    if (way.ordered)
        return "line changes kept in order (tcdrain asks the chip), a few ms each; Tapstep paced by wire time";
    return "order of line changes NOT guaranteed (tcdrain stops at the host); use a 16550 UART, an FTDI or a CP210x "
           "adapter";
}

namespace {

// portListRow() calls this only for a port with a refusal; None would give the empty text.
std::string refusalText(const platform::PortDescription& p) {
    switch (p.refusal) {
        case PortRefusal::Console: return "console, never opened";
        case PortRefusal::NoDeviceFile: return "no device file " + p.node;
        case PortRefusal::PlaceholderUart: return "no UART behind it (a placeholder of the driver)";
        case PortRefusal::NoPermission: return std::string("no permission; ") + platform::kDialoutHint;
        case PortRefusal::None: break;
    }
    return {};
}

}  // namespace

PortListRow portListRow(const platform::PortDescription& p) {
    const std::string driver = p.driver.name.empty() ? "?" : p.driver.name;
    // Being a console outranks the driver, so a UART used as the console is listed as "console".
    const std::string kind = p.console ? "console" : kindName(platform::driverWay(p.driver).kind);
    if (p.refusal != PortRefusal::None) return {p.device, driver, kind, "refused: " + refusalText(p)};
    return {p.device, driver, kind, guaranteeText(p.driver)};
}

// Names depend on the order of the devices: of three readable chips where only the second has a
// serial number S, the rows are "ftdi", "ftdi:S" and "-".
std::vector<PortListRow> ftdiPortListRows(const std::vector<platform::FtdiDeviceInfo>& devices) {
    std::vector<PortListRow> rows;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const platform::FtdiDeviceInfo& d = devices[i];
        const std::string where = "USB bus " + std::to_string(d.bus) + ", device " + std::to_string(d.address);
        // Without a serial number only the first chip can be named: "ftdi".
        std::string name = d.readable && !d.serial.empty() ? "ftdi:" + d.serial : i == 0 ? "ftdi" : "-";
        std::string what = d.chip.empty() ? "FTDI chip" : d.chip;
        if (!d.readable) {
            what += " (" + where + "): no permission to read it; see the udev rule in the README";
        } else {
            if (!d.description.empty()) what += ", " + d.description;
            what += " (" + where + "): line changes in order by construction, at the full rate";
            // An unreadable chip past the first is also named "-", but its row carries the
            // permission text instead.
            if (name == "-") what += "; no serial number, so reachable only as the first (--port ftdi)";
        }
        rows.push_back({std::move(name), "libftdi", "FTDI bit-bang", std::move(what)});
    }
    return rows;
}

PortListRow simulatedPortListRow() {
    return {"sim", "-", "simulated",
            "the simulated hardware on a 16550 line; sim:adapter=" + sim::adapterChoices() +
                " puts a model of that adapter in front of it"};
}

// The first three columns are padded to their longest entry plus two spaces: with "sim" (3) and
// "ftdi:S" (6) as the devices, "sim" gets 6 + 2 - 3 = 5. The last column needs no padding, so its
// width is not measured. No rows give an empty text.
std::string formatPortList(const std::vector<PortListRow>& rows) {
    std::size_t w[3] = {0, 0, 0};
    for (const PortListRow& r : rows) {
        w[0] = std::max(w[0], r.device.size());
        w[1] = std::max(w[1], r.driver.size());
        w[2] = std::max(w[2], r.kind.size());
    }
    std::string out;
    for (const PortListRow& r : rows) {
        out += r.device + std::string(w[0] + 2 - r.device.size(), ' ');
        out += r.driver + std::string(w[1] + 2 - r.driver.size(), ' ');
        out += r.kind + std::string(w[2] + 2 - r.kind.size(), ' ');
        out += r.guarantee + "\n";
    }
    return out;
}

// Matches exact names and ignores others. A further program needs a branch here and its name in
// both runningPrograms() calls, in portListing() and in checkPort().
std::string otherPortUsersNote(const std::vector<std::string>& running) {
    std::string out;
    for (const std::string& name : running) {
        if (name == "ModemManager")
            out +=
                "note: ModemManager is running: it probes new ttyACM and ttyUSB ports with AT commands (bytes on "
                "TXD, lines toggled) unless told not to; keep it off the panel's adapter with a udev rule, a file "
                "/etc/udev/rules.d/99-panel.rules with the line "
                "ATTRS{idVendor}==\"VVVV\", ATTRS{idProduct}==\"PPPP\", ENV{ID_MM_DEVICE_IGNORE}=\"1\" "
                "(the adapter's IDs from lsusb), then 'sudo udevadm control --reload' and replug it\n";
        if (name == "brltty")
            out +=
                "note: brltty is running: on Debian and Ubuntu it takes CH340/CH341 adapters (and a few others) "
                "for Braille displays, and their ttyUSB goes away; without a Braille display, "
                "'sudo apt remove brltty' (or 'sudo systemctl mask brltty-udev.service')\n";
    }
    return out;
}

std::string portListing() {
    std::vector<PortListRow> rows;
    for (const platform::PortDescription& p : platform::describeSerialPorts()) rows.push_back(portListRow(p));
    // The rows are a temporary that lives as long as the loop, so they can be moved out instead of
    // copied.
    for (PortListRow& r : ftdiPortListRows(platform::findFtdiDevices())) rows.push_back(std::move(r));
    rows.push_back(simulatedPortListRow());
    return formatPortList(rows) + otherPortUsersNote(platform::runningPrograms({"ModemManager", "brltty"}));
}

}  // namespace app
