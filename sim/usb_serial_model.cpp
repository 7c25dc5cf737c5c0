#include "sim/usb_serial_model.h"

#include <algorithm>

namespace sim {
namespace {

using platform::ModemLine;
using platform::Wire;

}  // namespace

// The FT232R: 256 bytes to transmit, 64-byte packets. ftdi_sio asks the chip
// for its live modem status in tcdrain, and answers TIOCSERGETLSR from the
// status bytes at the head of the last IN packet.
UsbSerialProfile UsbSerialProfile::ftdi() { return {"ftdi_sio", 64, 256, true, true}; }
// The CP2102: 640 bytes to transmit. cp210x asks the chip for its transmit
// queue count in tcdrain and does not answer TIOCSERGETLSR.
UsbSerialProfile UsbSerialProfile::cp210x() { return {"cp210x", 64, 640, true, false}; }
// The CH340: 32-byte packets; how much the chip buffers is not published (a
// packet's worth is assumed). ch341 has no way to ask it: tcdrain ends with
// the host's transfers.
UsbSerialProfile UsbSerialProfile::ch341() { return {"ch341-uart", 32, 32, false, false}; }
// A CDC-ACM device: 64-byte packets, a FIFO of 128 bytes assumed (the
// bridges and microcontrollers behind cdc_acm differ). cdc_acm has no host
// buffer, 16 write URBs of 20 packets, counts every busy URB as full in
// TIOCOUTQ, cannot ask the device whether it has sent everything (tcdrain
// ends with the URBs), and does not answer TIOCSERGETLSR.
UsbSerialProfile UsbSerialProfile::cdcAcm() {
    UsbSerialProfile p{"cdc_acm", 64, 128, false, false};
    p.hostBufferBytes = 0;
    p.transfers = 16;
    p.transferBytes = 20 * 64;
    p.countsWholeTransfers = true;
    p.packetSpacing = platform::kMillisecond / 19;
    return p;
}

UsbSerialModel::UsbSerialModel(platform::Clock& clock, std::string name, UsbSerialProfile profile)
    : AdapterModel(clock, std::move(name), {profile.driver, platform::DriverBus::Usb}), profile_(std::move(profile)) {}

void UsbSerialModel::reset() {
    hostBuffer_.clear();
    inFlight_.clear();
    const Nanos now = clock_.now();
    lastTaken_ = advancedTo_ = lastReport_ = now;
    statusEmpty_ = true;
}

Nanos UsbSerialModel::chipRoomAt(std::size_t bytes) const {
    const std::size_t capacity = profile_.fifoBytes + 1;
    return line_.transmitterEmptyAt() - static_cast<Nanos>(capacity - std::min(bytes, capacity)) * frameNs();
}

void UsbSerialModel::chipTake(Nanos t, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) line_.transmitAt(t, b);
}

bool UsbSerialModel::chipEmptyAt(Nanos t) const { return line_.transmitterEmptyAt() <= t; }

void UsbSerialModel::chipSetModemLine(Nanos t, ModemLine line, bool asserted) {
    line_.setLineAt(t, line == ModemLine::Rts ? Wire::RTS : Wire::DTR, asserted);
}

Nanos UsbSerialModel::nextTakeAt() const {
    for (const Transfer& tr : inFlight_) {
        if (tr.taken >= 0) continue;
        const Nanos after = tr.handed > 0 ? lastTaken_ + profile_.packetSpacing : lastTaken_;
        return std::max({nextUsbFrame(tr.submitted) + profile_.bulkOffset, after, chipRoomAt(nextPacketBytes(tr))});
    }
    return INT64_MAX;
}

Nanos UsbSerialModel::nextCompletionAt() const {
    if (inFlight_.empty()) return INT64_MAX;
    const Nanos taken = inFlight_.front().taken >= 0 ? inFlight_.front().taken : nextTakeAt();
    return taken == INT64_MAX ? INT64_MAX : nextUsbFrame(taken);
}

void UsbSerialModel::submitTransfers(Nanos t) {
    while (inFlight_.size() < profile_.transfers && !hostBuffer_.empty()) {
        const std::size_t n = std::min(transferBytes(), hostBuffer_.size());
        Transfer tr{{hostBuffer_.begin(), hostBuffer_.begin() + static_cast<std::ptrdiff_t>(n)}, t};
        hostBuffer_.erase(hostBuffer_.begin(), hostBuffer_.begin() + static_cast<std::ptrdiff_t>(n));
        inFlight_.push_back(std::move(tr));
    }
}

void UsbSerialModel::advanceTo(Nanos t) {
    if (t <= advancedTo_) return;
    while (true) {
        // The events to come, earliest first: the chip takes a transfer, the
        // host learns that one completed (and refills it), the chip reports
        // its status.
        const Nanos take = nextTakeAt();
        const Nanos done = !inFlight_.empty() && inFlight_.front().taken >= 0 ? nextCompletionAt() : INT64_MAX;
        const Nanos report = profile_.cachedLineStatus ? lastReport_ + profile_.statusPeriod : INT64_MAX;
        const Nanos next = std::min({take, done, report});
        if (next > t) break;
        if (next == report && take == INT64_MAX && done == INT64_MAX) {
            // Nothing reaches the chip until t: only its transmitter runs
            // down, so the last report before t says all the others would.
            lastReport_ += (t - lastReport_) / profile_.statusPeriod * profile_.statusPeriod;
            statusEmpty_ = chipEmptyAt(lastReport_);
            break;
        }
        if (next == take) {
            for (Transfer& tr : inFlight_) {
                if (tr.taken >= 0) continue;
                const std::size_t n = nextPacketBytes(tr);
                chipTake(take, std::span(tr.bytes).subspan(tr.handed, n));
                tr.handed += n;
                lastTaken_ = take;
                if (tr.handed == tr.bytes.size()) tr.taken = take;
                break;
            }
        } else if (next == done) {
            inFlight_.pop_front();
            submitTransfers(done);
        } else {
            lastReport_ = report;
            statusEmpty_ = chipEmptyAt(report);
        }
    }
    advancedTo_ = t;
}

void UsbSerialModel::write(std::span<const std::uint8_t> bytes) {
    line_.requireUsable("write");
    std::size_t done = 0;
    while (done < bytes.size()) {
        advanceTo(clock_.now());
        // Without a host buffer the bytes go straight into the free transfers.
        const std::size_t capacity = profile_.hostBufferBytes
                                         ? profile_.hostBufferBytes
                                         : (profile_.transfers - inFlight_.size()) * transferBytes();
        const std::size_t room = capacity > hostBuffer_.size() ? capacity - hostBuffer_.size() : 0;
        if (room == 0) {
            // A full buffer empties only as transfers complete.
            clock_.waitUntil(nextCompletionAt());
            line_.requireUsable("write");
            continue;
        }
        const std::size_t n = std::min(room, bytes.size() - done);
        hostBuffer_.insert(hostBuffer_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(done),
                           bytes.begin() + static_cast<std::ptrdiff_t>(done + n));
        done += n;
        submitTransfers(clock_.now());
    }
    line_.poll();
}

void UsbSerialModel::waitForControlReturn(Nanos arrival) {
    ++controlRequests_;
    // The status stage completes with the frame the request went in.
    clock_.waitUntil(nextUsbFrame(arrival));
}

void UsbSerialModel::setModemLine(ModemLine line, bool asserted) {
    line_.requireUsable(line == ModemLine::Rts ? "set RTS" : "set DTR");
    advanceTo(clock_.now());
    const Nanos arrival = controlArrival(clock_.now());
    // Whatever bulk data the chip takes in this frame comes after the request.
    advanceTo(arrival - 1);
    chipSetModemLine(arrival, line, asserted);
    waitForControlReturn(arrival);
    line_.poll();
}

void UsbSerialModel::drain() {
    line_.requireUsable("drain");
    advanceTo(clock_.now());
    // Every transfer completed: the bytes are in the chip, not yet on the line.
    while (!transfersDone()) {
        clock_.waitUntil(std::min(nextTakeAt(), nextCompletionAt()));
        advanceTo(clock_.now());
        line_.requireUsable("drain");
    }
    if (profile_.drainAsksChip) {
        while (true) {
            const Nanos arrival = controlArrival(clock_.now());
            advanceTo(arrival);
            const bool empty = chipEmptyAt(arrival);
            waitForControlReturn(arrival);
            if (empty) break;
            clock_.waitUntil(nextJiffy(clock_.now()));
            line_.requireUsable("drain");
        }
    }
    line_.poll();
}

std::optional<std::size_t> UsbSerialModel::queuedForOutput() {
    line_.requireUsable("count the bytes queued");
    advanceTo(clock_.now());
    std::size_t n = hostBuffer_.size();
    for (const Transfer& tr : inFlight_) n += profile_.countsWholeTransfers ? transferBytes() : tr.bytes.size();
    return n;
}

std::optional<bool> UsbSerialModel::transmitterEmpty() {
    line_.requireUsable("read the line status");
    advanceTo(clock_.now());
    if (!profile_.cachedLineStatus) return std::nullopt;
    return statusEmpty_;
}

}  // namespace sim
