#pragma once
// A model of an FT232R in asynchronous bit-bang mode on the simulated line
// (--port sim:adapter=ft232r-bitbang, and the tests): what the bit-bang port
// writes crosses a full-speed USB link in 64-byte packets, at most 19 to a
// 1 ms frame, each taken only when the chip's 256-byte buffer has room for
// all of it (otherwise the host tries again in the next slot); a write
// completes when its last packet is taken. The chip puts out one state per
// tick of its bit-bang clock, which runs at a multiple of its baud-rate
// generator's rate as libftdi sets it (ftdi_bitbang_clock.h): the model's
// own `ticksPerBaud`, which need not be the table's the port starts from, so
// that the model does not share the port's belief (by default 4, what the
// FT232R has been measured at, where its tables say 16). Each tick comes up
// to `jitter` ticks early or late (the FT232R's known jitter: its divided
// clock is not locked to the USB clock), around a grid that keeps the
// crystal's rate; a tick that would come before the one ahead of it is
// missed, the state waiting for the next, as users of the chip report. With
// its buffer empty the pins hold the last state.
//
// The figures (buffer, packets, the factor, a jitter of two ticks) come from
// the chip's documentation, USB's and what users of the chip report, not from
// a chip; what the model decides is only when each state reaches the pins,
// never their order.

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/ftdi/bitbang_device.h"
#include "platform/time/clock.h"
#include "platform/time/inheriting_mutex.h"
#include "sim/simulated_line.h"

namespace sim {

using platform::Nanos;

struct Ft232rModel {
    std::size_t bufferBytes = 256;  // the chip's buffer for data from the host
    std::size_t packetBytes = 64;   // a full-speed bulk packet
    int packetsPerFrame = 19;       // the most a 1 ms frame carries on a bus of its own
    double ticksPerBaud = 4;        // states per baud of the rate generator (the tables say 16)
    double jitter = 2;              // a tick comes at most this many ticks early or late
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    // What the chip tells the port at open: a stand-in for the chips and
    // EEPROMs a user may have. The inverted pins reach the wires inverted
    // (as the adapter's UART would drive them), which the panel expects.
    std::string chipModel = "FT232R";
    std::uint8_t invertedPins = 0;
    bool hasDtr = true;
};

// The rate the FT232R's baud-rate generator runs at once libftdi has been
// asked for `libftdiBaudrate` in bit-bang mode, worked out as libftdi and
// the chip do it and apart from the port's own reckoning (so that a port
// that reckons wrong meets a chip that does not): libftdi asks for four
// times the rate and sets a divisor of the chip's 3 MHz reference: 1, 1.5,
// 2, or n + k/8 up to 2^14 - 1/8, the nearest eighth to what is asked.
double ft232rGeneratorRate(int libftdiBaudrate);

class Ft232rBitBangChip final : public platform::BitBangDevice, public sim::SimulatedLine {
public:
    static constexpr const char* kName = "sim:adapter=ft232r-bitbang";

    explicit Ft232rBitBangChip(platform::Clock& clock, Ft232rModel model = {});

    // BitBangDevice
    platform::BitBangChip open(std::uint8_t outputs, std::uint8_t idle) override;
    void setBaudrate(int libftdiBaudrate) override;
    void write(std::span<const std::uint8_t> states) override;
    std::vector<Nanos> timedWrites(std::uint8_t state, std::size_t perWrite, std::size_t skip, Nanos span) override;
    void reproduces(const platform::SerialSettings& settings) override { settings_ = settings; }
    void setInFlightLimit(std::size_t states) override { inFlightLimit_ = states; }
    void close() override;
    std::string name() const override { return kName; }

    // SimulatedLine. The program's line thread writes to the chip while the
    // simulated devices' windows look at its pins from the window's thread:
    // every call takes the chip's lock (none is held while the writer sleeps).
    void attach(sim::LineListener* listener) override;
    void detachAll() override;
    void poll() override;
    void inspect(const std::function<void()>& look) override;
    const platform::LineLevels& levels() const override { return levels_; }
    const platform::SerialSettings& settings() const override { return settings_; }
    platform::Clock& clock() override { return clock_; }

    // From time t on the chip is gone: writes fail with an I/O error and
    // what it still held never reaches the pins, as with a pulled adapter.
    void unplugAt(Nanos t) {
        std::lock_guard lock(mutex_);
        unplugAt_ = t;
    }

    bool isOpen() const { return open_; }
    const Ft232rModel& model() const { return model_; }
    // The nominal tick the generator is set to (missed ticks aside).
    double tickNs() const { return tickNs_; }
    // USB writes and packets so far.
    std::uint64_t writes() const { return writes_; }
    std::uint64_t packets() const { return packets_; }
    // Times the buffer ran empty with more states still to come: the pins
    // held a state longer than it was written for.
    std::uint64_t bufferRanDry() const { return ranDry_; }
    // When the last state sent so far reaches the pins.
    Nanos lastStateAt() const { return lastOut_; }

private:
    struct State {
        Nanos at;
        std::uint8_t pins;
    };
    struct Transfer {
        Nanos completesAt;
        std::size_t states;
    };

    void checkUsable(const char* what) const;
    void retireTransfers(Nanos now);
    std::int64_t firstSlotAtOrAfter(Nanos t) const;
    Nanos slotTime(std::int64_t slot) const;
    Nanos nextTickAtOrAfter(Nanos t);
    double drawJitter();
    Nanos tickTime() const;
    void deliverUntil(Nanos t);
    void writeLocked(std::unique_lock<platform::InheritingMutex>& lock, std::span<const std::uint8_t> states);
    void drive(Nanos t, std::uint8_t pins);

    platform::Clock& clock_;
    Ft232rModel model_;
    std::vector<sim::LineListener*> listeners_;
    bool open_ = false;
    std::uint8_t outputs_ = 0;
    platform::LineLevels levels_;
    platform::SerialSettings settings_;
    std::uint8_t pins_ = 0;
    double tickNs_ = 0;
    Nanos tickOrigin_ = 0;
    std::int64_t tick_ = 0;  // the chip's next tick not yet given a state…
    double tickOffset_ = 0;  // …and how early or late it comes, in ticks
    std::uint64_t random_;
    std::deque<State> buffered_;     // sent, not yet on the pins
    std::deque<Transfer> inFlight_;  // writes not yet completed
    std::size_t inFlightStates_ = 0;
    std::size_t inFlightLimit_ = SIZE_MAX;
    std::int64_t lastSlot_ = -1;
    Nanos lastOut_ = 0;
    Nanos unplugAt_ = -1;
    // Lends the line thread's priority to a window thread holding it.
    platform::InheritingMutex mutex_;
    std::uint64_t writes_ = 0, packets_ = 0, statesWritten_ = 0, ranDry_ = 0;
};

}  // namespace sim
