#include "sim/simulated_port.h"

#include "platform/serial/port_texts.h"

#include <algorithm>

namespace sim {

using platform::parseSerialSettings;
using platform::PortError;

SimulatedPort::SimulatedPort(Clock& clock, SimulatedPortOptions options) : clock_(clock), options_(options) {}

void SimulatedPort::shareBetweenThreads() {
    if (!mutex_) mutex_ = std::make_unique<InheritingMutex>();
}

SimulatedPort::Guard::Guard(const SimulatedPort& port)
    : lock_(port.mutex_ ? std::unique_lock<InheritingMutex>(*port.mutex_) : std::unique_lock<InheritingMutex>()) {}

void SimulatedPort::Guard::unlock() {
    if (lock_.owns_lock()) lock_.unlock();
}

void SimulatedPort::Guard::lock() {
    if (lock_.mutex()) lock_.lock();
}

// Listeners may already be gone when the port is destroyed: no events here.
SimulatedPort::~SimulatedPort() = default;

void SimulatedPort::attach(LineListener* listener) {
    Guard guard(*this);
    listeners_.push_back(listener);
}

void SimulatedPort::detachAll() {
    Guard guard(*this);
    listeners_.clear();
}

void SimulatedPort::feedFromUpstream() {
    // The model in front of the line (an adapter's) runs on the side that
    // drives the port, and is asked without the lock: it hands over through
    // transmitAt() and setLineAt(), which take it.
    if (upstream_ && isOpen()) upstream_(clock_.now());
}

// The texts follow the tty port's: the device, the cause, and what the
// program was doing when it met it.
void SimulatedPort::checkUsable(const char* doing) {
    if (!open_) throw PortError(PortError::Kind::Closed, options_.name + ": port is not open (" + doing + ")");
    if (unplugAt_ >= 0 && clock_.now() >= unplugAt_) throw platform::deviceUnpluggedError(options_.name, doing);
}

void SimulatedPort::open(const std::string& settings) {
    Guard guard(*this);
    if (open_)
        throw PortError(PortError::Kind::AlreadyOpen, options_.name + ": the port is already open; close it first");
    settings_ = parseSerialSettings(settings);
    frameNs_ = bitOffset(settings_.frameBits());
    txEmptyAt_ = clock_.now();
    received_.clear();
    open_ = true;
}

void SimulatedPort::close() {
    Guard guard(*this);
    if (!open_) return;
    Nanos now = clock_.now();
    // The frame on the wire finishes; bytes still queued are discarded, so
    // nothing leaves after the program has let go of the port.
    while (frames_.size() > 1 && frames_.back().start > now) frames_.pop_back();
    if (!frames_.empty() && frames_.front().start > now) frames_.clear(), nextBit_ = 0;
    Nanos end = frames_.empty() ? now : frames_.back().start + frameNs_;
    deliverUntil(end);
    // Closing drops the modem lines, as the kernel does on hang-up.
    if (levels_.rts) notify({end, Wire::RTS, levels_.rts = false});
    if (levels_.dtr) notify({end, Wire::DTR, levels_.dtr = false});
    open_ = false;
    txEmptyAt_ = end;
    for (LineListener* l : listeners_) l->onLineClosed(end);
}

void SimulatedPort::setRts(bool asserted) { setLine(Wire::RTS, asserted); }
void SimulatedPort::setDtr(bool asserted) { setLine(Wire::DTR, asserted); }

void SimulatedPort::setLine(Wire wire, bool asserted) {
    const char* doing = wire == Wire::RTS ? "setting RTS" : "setting DTR";
    Guard guard(*this);
    checkUsable(doing);
    bool& level = wire == Wire::RTS ? levels_.rts : levels_.dtr;
    if (level == asserted) return;  // no change on the line, nothing to order
    if (options_.orderLineChanges && txEmptyAt_ > clock_.now()) {
        // Only this port's own driver moves txEmptyAt_, and it is here.
        const Nanos until = txEmptyAt_;
        // The listeners hear the bytes still on their way now, while the
        // wire is busy anyway: nothing can come before this change, and the
        // model's own work then does not delay the next byte on the real
        // clock.
        deliverUntil(until);
        guard.unlock();
        clock_.waitUntil(until);
        guard.lock();
        // A device pulled out while the change waited fails it, as the
        // tty's wait for its transmitter does.
        checkUsable(doing);
    }
    Nanos now = clock_.now();
    deliverUntil(now);
    level = asserted;
    notify({now, wire, asserted});
}

void SimulatedPort::output(std::span<const std::uint8_t> bytes) {
    Guard guard(*this);
    checkUsable("writing");
    const std::size_t capacity = options_.outputQueueBytes + options_.fifoBytes;
    for (std::uint8_t byte : bytes) {
        Nanos now = clock_.now();
        // Frames leave back to back, so the bytes not yet gone follow from
        // when the transmitter will be empty.
        if (txEmptyAt_ - now > static_cast<Nanos>(capacity) * frameNs_) {
            const std::size_t room = std::clamp<std::size_t>(resumeRoom_, 1, std::max<std::size_t>(capacity, 1));
            const auto waiting = static_cast<Nanos>(capacity + 1 - room);
            const Nanos until = txEmptyAt_ - waiting * frameNs_;
            guard.unlock();
            clock_.waitUntil(until);
            guard.lock();
            // A writer waiting for room when the device goes gets the error
            // itself, as on a tty; the next read is not where it shows.
            checkUsable("writing");
            now = clock_.now();
        }
        deliverUntil(now);
        Nanos start = std::max(now, txEmptyAt_);
        frames_.push_back({start, byte});
        txEmptyAt_ = start + frameNs_;
    }
}

void SimulatedPort::transmitAt(Nanos t, std::uint8_t byte) {
    Guard guard(*this);
    const Nanos start = std::max(t, txEmptyAt_);
    frames_.push_back({start, byte});
    txEmptyAt_ = start + frameNs_;
}

void SimulatedPort::setLineAt(Nanos t, Wire wire, bool asserted) {
    Guard guard(*this);
    bool& level = wire == Wire::TXD ? levels_.txd : wire == Wire::RTS ? levels_.rts : levels_.dtr;
    if (level == asserted) return;
    deliverUntil(t);
    level = asserted;
    notify({t, wire, asserted});
}

void SimulatedPort::setOutputQueueLimit(std::size_t bytes) {
    Guard guard(*this);
    options_.outputQueueBytes = bytes;
    // A writer held back by a small queue is woken only once a batch of room
    // is free, as a kernel tty wakes its writers: on the real clock every
    // wait ends in a short spin, and one wait per frame at 9600 baud would
    // keep a core a fifth busy. Half the queue and FIFO still waiting when
    // the writer resumes is ample to keep the line busy.
    const std::size_t capacity = bytes + options_.fifoBytes;
    resumeRoom_ = std::max<std::size_t>(1, std::min(capacity / 2, options_.fifoBytes));
}

std::string SimulatedPort::input() {
    feedFromUpstream();
    Guard guard(*this);
    checkUsable("reading");
    deliverUntil(clock_.now());
    std::string out;
    out.swap(received_);
    guard.unlock();
    if (afterInput) afterInput();
    return out;
}

std::size_t SimulatedPort::inBufferCount() {
    feedFromUpstream();
    Guard guard(*this);
    checkUsable("counting received bytes");
    deliverUntil(clock_.now());
    return received_.size();
}

void SimulatedPort::poll() {
    feedFromUpstream();
    Guard guard(*this);
    if (open_) deliverUntil(clock_.now());
}

void SimulatedPort::inspect(const std::function<void()>& look) {
    // Not the upstream model: that belongs to the side that drives the port,
    // which hands its bytes over often enough.
    Guard guard(*this);
    if (open_) deliverUntil(clock_.now());
    look();
}

void SimulatedPort::receive(std::string_view bytes) {
    Guard guard(*this);
    if (!open_) return;
    std::size_t room = options_.receiveBufferBytes - std::min(options_.receiveBufferBytes, received_.size());
    std::size_t taken = std::min(room, bytes.size());
    received_.append(bytes.substr(0, taken));
    overruns_ += bytes.size() - taken;
}

Nanos SimulatedPort::bitOffset(int bit) const { return settings_.bitNanos(bit); }

bool SimulatedPort::bitLevel(std::uint8_t byte, int bit) const { return frameBitLevel(settings_, byte, bit); }

void SimulatedPort::deliverUntil(Nanos t) {
    const int bits = settings_.frameBits();
    while (!frames_.empty()) {
        const Frame& f = frames_.front();
        // A device pulled out sends nothing more: what it still held is lost.
        if (unplugAt_ >= 0 && f.start >= unplugAt_) {
            frames_.clear();
            nextBit_ = 0;
            return;
        }
        for (; nextBit_ < bits; ++nextBit_) {
            Nanos at = f.start + bitOffset(nextBit_);
            if (at > t) return;
            bool level = bitLevel(f.byte, nextBit_);
            if (level != levels_.txd) notify({at, Wire::TXD, levels_.txd = level});
        }
        frames_.pop_front();
        nextBit_ = 0;
    }
}

void SimulatedPort::notify(const LineEvent& event) {
    for (LineListener* l : listeners_) l->onLineEvent(event);
}

}  // namespace sim
