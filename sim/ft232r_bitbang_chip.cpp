#include "sim/ft232r_bitbang_chip.h"

#include <algorithm>
#include <cmath>

#include "platform/serial/port_texts.h"
#include "platform/serial/serial_port.h"

namespace sim {
namespace {
using platform::PortError;
constexpr Nanos kUsbFrameNs = platform::kMillisecond;
// A state's tick more than this many nominal ticks away is reached by a
// jump rather than tick by tick: the clock runs on through an idle line.
constexpr double kTickWalk = 64;

// The chip's pins in bit-bang mode, as its datasheet names them: D0 is TXD,
// D2 is RTS# and D4 is DTR#, the # pins active low (driven low, the line is
// asserted). Written here apart from the port's own pin map, so that a port
// that drives the wrong pins meets a chip that reads the right ones.
constexpr std::uint8_t kPinTxd = 1 << 0, kPinRtsN = 1 << 2, kPinDtrN = 1 << 4;
// At rest: TXD at mark, RTS and DTR not asserted.
constexpr std::uint8_t kRestingPins = kPinTxd | kPinRtsN | kPinDtrN;

platform::LineLevels wiresOf(std::uint8_t pins) {
    return {(pins & kPinTxd) != 0, (pins & kPinRtsN) == 0, (pins & kPinDtrN) == 0};
}
}  // namespace

double ft232rGeneratorRate(int libftdiBaudrate) {
    // libftdi's own arithmetic (ftdi_set_baudrate, then ftdi_to_clkbits on
    // the 48 MHz clock divided by 16), in its integers.
    constexpr long long kClock = 48'000'000, kClockDivider = 16;
    const long long baud = 4LL * libftdiBaudrate;
    if (baud >= kClock / kClockDivider) return 3e6;
    if (baud >= kClock / (kClockDivider + kClockDivider / 2)) return 2e6;
    if (baud >= kClock / (2 * kClockDivider)) return 1.5e6;
    const long long sixteenths = kClock * 16 / kClockDivider / baud;
    long long eighths = sixteenths / 2 + (sixteenths & 1);  // rounded half up
    if (eighths > 0x20000) eighths = 0x1ffff;
    // The chip divides its 3 MHz by eighths / 8.
    return 24e6 / double(eighths);
}

Ft232rBitBangChip::Ft232rBitBangChip(platform::Clock& clock, Ft232rModel model)
    : clock_(clock), model_(model), random_(model.seed | 1) {}

void Ft232rBitBangChip::checkUsable(const char* what) const {
    if (!open_) throw PortError(PortError::Kind::Closed, std::string(kName) + ": port is not open (" + what + ")");
    if (unplugAt_ >= 0 && clock_.now() >= unplugAt_) throw platform::deviceUnpluggedError(kName, what);
}

void Ft232rBitBangChip::attach(sim::LineListener* listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(listener);
}

void Ft232rBitBangChip::detachAll() {
    std::lock_guard lock(mutex_);
    listeners_.clear();
}

platform::BitBangChip Ft232rBitBangChip::open(std::uint8_t outputs, std::uint8_t idle) {
    std::lock_guard lock(mutex_);
    if (open_) throw PortError(PortError::Kind::Busy, std::string(kName) + ": the chip is busy (already open)");
    if (unplugAt_ >= 0 && clock_.now() >= unplugAt_)
        throw PortError(PortError::Kind::NotFound, "no FTDI device found (the simulated chip was unplugged)");
    outputs_ = outputs;
    // Until the port sets a rate, the generator's default (9600 baud).
    tickNs_ = 1e9 / (model_.ticksPerBaud * 9600);
    const Nanos now = clock_.now();
    tickOrigin_ = now;
    tick_ = 1;
    tickOffset_ = drawJitter();
    lastOut_ = now;
    lastSlot_ = firstSlotAtOrAfter(now) - 1;
    buffered_.clear();
    inFlight_.clear();
    inFlightStates_ = 0;
    open_ = true;
    drive(now, idle ^ (model_.invertedPins & outputs));
    return {model_.chipModel, false, model_.invertedPins, model_.hasDtr};
}

void Ft232rBitBangChip::setBaudrate(int libftdiBaudrate) {
    std::lock_guard lock(mutex_);
    checkUsable("set the clock");
    const double generator = ft232rGeneratorRate(libftdiBaudrate);
    // The states already in the buffer keep their moments; the new tick
    // starts after the last of them.
    tickNs_ = 1e9 / (model_.ticksPerBaud * generator);
    tickOrigin_ = std::max(clock_.now(), lastOut_);
    tick_ = 1;
    tickOffset_ = drawJitter();
}

std::vector<Nanos> Ft232rBitBangChip::timedWrites(std::uint8_t state, std::size_t perWrite, std::size_t skip,
                                                  Nanos span) {
    std::unique_lock lock(mutex_);
    checkUsable("writing");
    const std::size_t limit = inFlightLimit_;
    inFlightLimit_ = 2 * perWrite;
    const std::vector<std::uint8_t> states(perWrite, state);
    std::vector<Nanos> done;
    try {
        while (done.size() <= skip || done.back() - done[skip] < span) {
            writeLocked(lock, states);
            done.push_back(inFlight_.back().completesAt);
        }
    } catch (...) {
        inFlightLimit_ = limit;
        throw;
    }
    inFlightLimit_ = limit;
    return done;
}

double Ft232rBitBangChip::drawJitter() {
    // xorshift64*: a fixed sequence, so a run on the virtual clock repeats exactly.
    random_ ^= random_ >> 12;
    random_ ^= random_ << 25;
    random_ ^= random_ >> 27;
    const double u = double((random_ * 0x2545F4914F6CDD1Dull) >> 11) / double(1ull << 53);  // [0, 1)
    return model_.jitter * (2 * u - 1);
}

Nanos Ft232rBitBangChip::tickTime() const {
    return tickOrigin_ + static_cast<Nanos>(std::llround((double(tick_) + tickOffset_) * tickNs_));
}

Nanos Ft232rBitBangChip::nextTickAtOrAfter(Nanos t) {
    // Through an idle stretch the clock ticks on; jump to just before t.
    const double behind = double(t - tickOrigin_) / tickNs_ - double(tick_);
    if (behind > kTickWalk) {
        tick_ += static_cast<std::int64_t>(behind) - 2;
        tickOffset_ = drawJitter();
    }
    while (tickTime() < t || tickTime() <= lastOut_) {
        ++tick_;
        tickOffset_ = drawJitter();
    }
    const Nanos at = tickTime();
    ++tick_;
    tickOffset_ = drawJitter();
    return at;
}

std::int64_t Ft232rBitBangChip::firstSlotAtOrAfter(Nanos t) const {
    const std::int64_t perFrame = model_.packetsPerFrame;
    return (t * perFrame + kUsbFrameNs - 1) / kUsbFrameNs;
}

Nanos Ft232rBitBangChip::slotTime(std::int64_t slot) const { return slot * kUsbFrameNs / model_.packetsPerFrame; }

void Ft232rBitBangChip::retireTransfers(Nanos now) {
    while (!inFlight_.empty() && inFlight_.front().completesAt <= now) {
        inFlightStates_ -= inFlight_.front().states;
        inFlight_.pop_front();
    }
}

void Ft232rBitBangChip::write(std::span<const std::uint8_t> states) {
    std::unique_lock lock(mutex_);
    writeLocked(lock, states);
}

void Ft232rBitBangChip::writeLocked(std::unique_lock<platform::InheritingMutex>& lock,
                                    std::span<const std::uint8_t> states) {
    checkUsable("writing");
    if (states.empty()) return;
    retireTransfers(clock_.now());
    // The writer sleeps while the link already carries as much as it may.
    while (!inFlight_.empty() && inFlightStates_ + states.size() > inFlightLimit_) {
        const Nanos until = inFlight_.front().completesAt;
        lock.unlock();
        clock_.sleepUntil(until);
        lock.lock();
        retireTransfers(clock_.now());
    }
    checkUsable("writing");
    const Nanos submitted = clock_.now();
    deliverUntil(submitted);

    std::int64_t slot = std::max(lastSlot_ + 1, firstSlotAtOrAfter(submitted));
    for (std::size_t offset = 0; offset < states.size(); offset += model_.packetBytes) {
        const std::size_t length = std::min(model_.packetBytes, states.size() - offset);
        // A packet is taken once the buffer has room for all of it: the
        // state `length` places short of a full buffer must have gone out.
        const std::size_t mustBeOut = buffered_.size() + length;
        if (mustBeOut > model_.bufferBytes)
            slot = std::max(slot, firstSlotAtOrAfter(buffered_[mustBeOut - model_.bufferBytes - 1].at));
        const Nanos takenAt = slotTime(slot);
        for (std::size_t i = 0; i < length; ++i) {
            const std::int64_t tickBefore = tick_;
            const Nanos at = nextTickAtOrAfter(takenAt);
            if (statesWritten_ > 0 && tick_ - tickBefore > 1) ++ranDry_;
            buffered_.push_back({at, states[offset + i]});
            lastOut_ = at;
            ++statesWritten_;
        }
        lastSlot_ = slot++;
        ++packets_;
    }
    inFlight_.push_back({slotTime(lastSlot_), states.size()});
    inFlightStates_ += states.size();
    ++writes_;
}

void Ft232rBitBangChip::drive(Nanos t, std::uint8_t pins) {
    pins_ = pins;
    // The wires carry what the adapter's inversions make of the pins.
    const platform::LineLevels next = wiresOf(pins ^ model_.invertedPins);
    auto change = [&](platform::Wire wire, bool& level, bool to) {
        if (level == to) return;
        level = to;
        for (sim::LineListener* l : listeners_) l->onLineEvent({t, wire, to});
    };
    // The panel samples RTS on TXD's falling edge: a state that moved both
    // (only ever the return to idle) reports the control lines first.
    change(platform::Wire::DTR, levels_.dtr, next.dtr);
    change(platform::Wire::RTS, levels_.rts, next.rts);
    change(platform::Wire::TXD, levels_.txd, next.txd);
}

void Ft232rBitBangChip::deliverUntil(Nanos t) {
    while (!buffered_.empty() && buffered_.front().at <= t) {
        const State s = buffered_.front();
        buffered_.pop_front();
        // A chip pulled out puts nothing more out: what it still held is lost.
        if (unplugAt_ >= 0 && s.at >= unplugAt_) {
            buffered_.clear();
            return;
        }
        // Pins that are inputs keep their levels (pulled up: released, mark).
        drive(s.at, static_cast<std::uint8_t>((s.pins & outputs_) | (pins_ & ~outputs_)));
    }
}

void Ft232rBitBangChip::poll() {
    std::lock_guard lock(mutex_);
    if (open_) deliverUntil(clock_.now());
}

void Ft232rBitBangChip::inspect(const std::function<void()>& look) {
    std::lock_guard lock(mutex_);
    if (open_) deliverUntil(clock_.now());
    look();
}

void Ft232rBitBangChip::close() {
    std::unique_lock lock(mutex_);
    if (!open_) return;
    Nanos end = clock_.now();
    const bool gone = unplugAt_ >= 0 && end >= unplugAt_;
    if (!gone && !buffered_.empty()) {
        // Everything sent reaches the pins before the chip leaves bit-bang mode.
        end = std::max(end, buffered_.back().at + static_cast<Nanos>(std::llround(tickNs_)));
        // Nothing but this closing writer touches the chip's output meanwhile.
        lock.unlock();
        clock_.sleepUntil(end);
        lock.lock();
        end = std::max(end, clock_.now());
    }
    deliverUntil(end);
    buffered_.clear();
    inFlight_.clear();
    inFlightStates_ = 0;
    // Back in UART mode the chip drives its pins idle: TXD at mark, RTS and
    // DTR released. A chip pulled out drives nothing at all.
    if (!gone) drive(end, kRestingPins ^ model_.invertedPins);
    open_ = false;
    for (sim::LineListener* l : listeners_) l->onLineClosed(end);
}

}  // namespace sim
