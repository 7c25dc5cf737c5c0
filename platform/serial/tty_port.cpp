#include "platform/serial/tty_port.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/serial/port_texts.h"
#include "platform/serial/tty_device.h"

namespace platform {
namespace {

using Kind = PortError::Kind;

constexpr Nanos kMicrosecond = 1000;
// One call hands back at most this much; the rest waits for the next call.
constexpr std::size_t kInputCap = 64 * 1024;
// Bytes a writer paced by wire time may run ahead of the line beyond its
// queue limit: a late wake-up of a frame or two still finds the line busy,
// and a new byte follows the old ones within a few frames (4 ms at 9600).
constexpr std::size_t kWireLeadBytes = 3;

std::unique_ptr<SerialDevice> ttyDevice(std::string device, const TtyPortOptions& options) {
    return std::make_unique<TtyDevice>(std::move(device), static_cast<const TtyDeviceOptions&>(options));
}

}  // namespace

TtyPort::TtyPort(std::string device, TtyPortOptions options)
    : TtyPort(ttyDevice(std::move(device), options), options) {}

TtyPort::TtyPort(std::unique_ptr<SerialDevice> device, TtyPortOptions options)
    : device_(std::move(device)),
      options_(std::move(options)),
      ownClock_(options_.clock ? nullptr : std::make_unique<SteadyClock>()),
      clock_(options_.clock ? *options_.clock : *ownClock_) {}

TtyPort::~TtyPort() { close(); }

void TtyPort::checkOpen(const char* what) const {
    if (!device_->isOpen()) throw PortError(Kind::Closed, device_->name() + ": port is not open (" + what + ")");
}

void TtyPort::open(const std::string& settingsText) {
    // Closing first would drop DTR, a latch to the panel, and let go of the
    // device for a moment: an open port stays as it is.
    if (device_->isOpen())
        throw PortError(Kind::AlreadyOpen, device_->name() + ": the port is already open; close it first");
    // Bad settings are the user's typing, not the device's fault: refuse them
    // before the device is touched at all.
    const SerialSettings settings = parseSerialSettings(settingsText);
    device_->open(settings, settingsText);
    settings_ = settings;
    frameNs_ = settings.frameNanos();
    driver_ = device_->driver();
    way_ = driverWay(driver_);
    wait_ = options_.ordering == LineOrdering::LsrFirst ? LineChangeWait::TransmitterEmpty : way_.wait;
    lsrAnswered_ = true;
    rts_ = dtr_ = -1;
    pending_ = 0;
    wireFreeAt_ = clock_.now();
    if (options_.ordering != LineOrdering::ByDriver) return;
    const std::string warning = lineOrderWarning(device_->name(), driver_);
    if (warning.empty()) return;
    if (options_.warn)
        options_.warn(warning);
    else
        std::fprintf(stderr, "%s\n", warning.c_str());
}

void TtyPort::close() {
    device_->close();
    rts_ = dtr_ = -1;
    pending_ = 0;
}

void TtyPort::setRts(bool asserted) { setModemLine(ModemLine::Rts, rts_, asserted, "setting RTS"); }
void TtyPort::setDtr(bool asserted) { setModemLine(ModemLine::Dtr, dtr_, asserted, "setting DTR"); }

void TtyPort::setModemLine(ModemLine line, int& cached, bool asserted, const char* what) {
    checkOpen(what);
    const int level = asserted ? 1 : 0;
    if (cached == level) return;
    if (options_.ordering != LineOrdering::None && pending_ > 0) waitForLine();
    device_->setModemLine(line, asserted);
    cached = level;
}

void TtyPort::waitForLine() {
    switch (wait_) {
        case LineChangeWait::TransmitterEmpty: waitTransmitterEmpty(); break;
        case LineChangeWait::Drain: device_->drain(); break;
        case LineChangeWait::DrainAndGuard:
            device_->drain();
            guardChipFifo();
            break;
    }
    pending_ = 0;
}

void TtyPort::waitTransmitterEmpty() {
    if (lsrAnswered_) {
        // The shift register must be empty, not just the kernel buffer: that
        // last byte's start bit is a panel clock. Nothing written can have
        // left before its wire time, so the first question waits for that.
        // The line starts on a byte a little after the write that the wire
        // time is counted from, so the status is asked about every
        // microsecond for two byte times; past them the estimate knew less
        // than the driver had queued, and a quarter of a byte time apart will do.
        clock_.waitUntil(wireFreeAt_);
        const Nanos closely = clock_.now() + 2 * frameNs_;
        const Nanos pause = std::clamp<Nanos>(frameNs_ / 4, 10 * kMicrosecond, kMillisecond);
        const Nanos deadline = clock_.now() + std::max<Nanos>(100 * kMillisecond, 20 * frameNs_);
        while (true) {
            const std::optional<bool> empty = device_->transmitterEmpty();
            if (!empty) break;
            if (*empty) return;
            const Nanos now = clock_.now();
            if (now > deadline) throw PortError(Kind::Io, device_->name() + ": transmitter did not empty");
            clock_.waitUntil(now + (now < closely ? kMicrosecond : pause));
        }
        lsrAnswered_ = false;
    }
    device_->drain();
}

void TtyPort::guardChipFifo() {
    // tcdrain came back once the host's transfers had completed: the chip
    // took those bytes and may hold them still, no more than its FIFO, and
    // they leave at the baud rate from now at the latest.
    const std::size_t held = std::min(pending_, way_.chipFifoBytes);
    clock_.waitUntil(clock_.now() + static_cast<Nanos>(held) * frameNs_);
}

std::size_t TtyPort::waitForQueueRoom() {
    // A limit of 0 still lets one byte through: the kernel takes every byte
    // into its buffer on the way to the FIFO.
    const std::size_t limit = std::max<std::size_t>(queueLimit_, 1);
    Nanos deadline = clock_.now() + kWriteTimeout;
    std::size_t last = SIZE_MAX;
    while (true) {
        const std::optional<std::size_t> queued = device_->queuedForOutput();
        if (!queued) return SIZE_MAX;  // nothing to count by: the driver's buffer paces us
        const std::size_t q = *queued;
        if (q < limit) return limit - q;
        if (q != last) {
            last = q;
            deadline = clock_.now() + kWriteTimeout;
        } else if (clock_.now() > deadline) {
            throw writeTimedOutError(device_->name());
        }
        // Sleep, never spin: the bytes ahead of ours leave at the baud rate,
        // and the UART's FIFO covers a late wake-up.
        const Nanos pause =
            std::clamp<Nanos>(frameNs_ * static_cast<Nanos>(q + 1 - limit), 100 * kMicrosecond, 10 * kMillisecond);
        clock_.waitUntil(clock_.now() + pause);
    }
}

std::size_t TtyPort::waitForWireRoom() {
    // Nothing here counts the bytes still ahead of the line (a pty counts
    // none, a USB adapter not those in its chip), so the clock does: what
    // was written leaves back to back at the baud rate. The writer stays a
    // few bytes ahead of the line: the line carries frames without a gap,
    // and a new byte follows the old ones within those few frames.
    const Nanos lead = static_cast<Nanos>(std::max<std::size_t>(queueLimit_, 1) + kWireLeadBytes) * frameNs_;
    Nanos now = clock_.now();
    // The line fell idle (the program was busy elsewhere): start again from
    // now rather than catch up with a burst.
    wireFreeAt_ = std::max(wireFreeAt_, now);
    // The pace is the wire time of what was actually written; the driver's
    // count of queued bytes is taken only as far as those bytes can still
    // be on their way by that clock, which is never beyond it. A count above
    // that is a driver counting what it does not hold: cdc_acm counts every
    // busy write URB as full (1280 bytes at full speed) however few bytes
    // it carries, which taken as it stands held the writer back a second
    // and more at a time while the line idled. Were the line really slower
    // than its baud rate, the driver's own buffer filling up would hold the
    // writer back all the same.
    if (wireFreeAt_ - now > lead - frameNs_) {
        clock_.waitUntil(wireFreeAt_ - (lead - frameNs_));
        now = clock_.now();
    }
    const Nanos free = lead - std::max<Nanos>(0, wireFreeAt_ - now);
    return static_cast<std::size_t>(std::max<Nanos>(1, free / frameNs_));
}

void TtyPort::output(std::span<const std::uint8_t> bytes) {
    checkOpen("writing");
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t chunk = bytes.size() - done;
        if (queueLimit_ != SIZE_MAX)
            chunk = std::min(chunk, way_.pacing == QueuePacing::QueueCount ? waitForQueueRoom() : waitForWireRoom());
        const Nanos before = clock_.now();
        device_->write(bytes.subspan(done, chunk));
        wireFreeAt_ = std::max(before, wireFreeAt_) + static_cast<Nanos>(chunk) * frameNs_;
        pending_ += chunk;
        done += chunk;
    }
}

std::string TtyPort::input() {
    checkOpen("reading");
    return device_->read(kInputCap);
}

std::size_t TtyPort::inBufferCount() {
    checkOpen("counting received bytes");
    return device_->readable();
}

}  // namespace platform
