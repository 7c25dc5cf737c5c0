#pragma once
// The bit-bang port on the simulated FT232R on a virtual clock, a stand-in
// chip that only keeps what the port writes, and the pin states played onto
// a line on an ideal clock (one state per tick, no USB, no jitter).

#include <memory>
#include <utility>
#include <vector>

#include "line_recorder.h"
#include "platform/ftdi/bitbang_encoder.h"
#include "platform/ftdi/ftdi_bitbang_clock.h"
#include "platform/ftdi/ftdi_bitbang_port.h"
#include "platform/loop/virtual_event_pump.h"
#include "sim/ft232r_bitbang_chip.h"

namespace testing_support {

// Its clock runs at `ticksPerBaud` states per baud of the generator as the
// port sets it (the table's 16 unless a test says otherwise): the burst the
// port times at open completes at that rate, to the nanosecond.
struct RecordingChip final : platform::BitBangDevice {
    platform::BitBangChip open(std::uint8_t outputs_, std::uint8_t idle_) override {
        ++opens;
        outputs = outputs_;
        idle = idle_;
        if (refuseOpen) throw platform::PortError(platform::PortError::Kind::NotFound, "rec: no FTDI device found");
        return chip;
    }
    void setBaudrate(int baudrate) override { baudrates.push_back(baudrate); }
    double ticksPerSecond() const {
        return ticksPerBaud * sim::ft232rGeneratorRate(baudrates.empty() ? 2400 : baudrates.back());
    }
    std::vector<platform::Nanos> timedWrites(std::uint8_t state, std::size_t perWrite, std::size_t skip,
                                             platform::Nanos span) override {
        timedState = state;
        std::vector<platform::Nanos> done;
        const double perWriteNs = double(perWrite) * 1e9 / ticksPerSecond();
        while (done.size() <= skip || done.back() - done[skip] < span)
            done.push_back(static_cast<platform::Nanos>(double(done.size() + 1) * perWriteNs));
        return done;
    }
    void reproduces(const platform::SerialSettings& settings) override { reproduced = settings; }
    void write(std::span<const std::uint8_t> states) override { writes.emplace_back(states.begin(), states.end()); }
    void setInFlightLimit(std::size_t states) override { inFlightLimit = states; }
    void close() override { ++closes; }
    std::string name() const override { return "rec"; }

    // Every state written, in order.
    std::vector<std::uint8_t> allStates() const {
        std::vector<std::uint8_t> out;
        for (const auto& w : writes) out.insert(out.end(), w.begin(), w.end());
        return out;
    }

    std::vector<std::vector<std::uint8_t>> writes;
    int opens = 0, closes = 0;
    std::uint8_t outputs = 0, idle = 0;
    std::size_t inFlightLimit = 0;
    platform::SerialSettings reproduced;
    std::vector<int> baudrates;  // every ftdi_set_baudrate() argument, in order
    int timedState = -1;         // the state of the timed burst
    double ticksPerBaud = 16;
    platform::BitBangChip chip{"FT232R", false, 0, true};
    bool refuseOpen = false;
};

// A state and how many ticks in a row it holds: states are compared as runs.
using Runs = std::vector<std::pair<std::uint8_t, int>>;
inline Runs runsOf(const std::vector<std::uint8_t>& states) {
    Runs out;
    for (std::uint8_t s : states) {
        if (!out.empty() && out.back().first == s)
            ++out.back().second;
        else
            out.emplace_back(s, 1);
    }
    return out;
}

// Plays states onto a listener, one per `tickNs`, from `t` on; the levels
// carry on between calls.
struct IdealPins {
    void play(const std::vector<std::uint8_t>& states, sim::LineListener& l) {
        for (std::uint8_t s : states) {
            const platform::LineLevels next = platform::levelsOf(s);
            if (next.dtr != levels.dtr) l.onLineEvent({t, platform::Wire::DTR, levels.dtr = next.dtr});
            if (next.rts != levels.rts) l.onLineEvent({t, platform::Wire::RTS, levels.rts = next.rts});
            if (next.txd != levels.txd) l.onLineEvent({t, platform::Wire::TXD, levels.txd = next.txd});
            t += tickNs;
        }
    }
    platform::Nanos tickNs = 2170;
    platform::Nanos t = 0;
    platform::LineLevels levels;
};

// The port's notes (a chip whose clock is not its table's) are kept in `notes`.
struct ChipLine {
    explicit ChipLine(sim::Ft232rModel model = {}) {
        auto c = std::make_unique<sim::Ft232rBitBangChip>(pump.clock(), model);
        chip = c.get();
        port = std::make_unique<platform::FtdiBitBangPort>(
            std::move(c), platform::FtdiBitBangPort::Options{0, [this](const std::string& n) { notes.push_back(n); }});
        chip->attach(&recorder);
    }
    std::vector<std::string> notes;
    platform::VirtualEventPump pump;
    LineRecorder recorder;
    sim::Ft232rBitBangChip* chip = nullptr;
    std::unique_ptr<platform::FtdiBitBangPort> port;
};

}  // namespace testing_support
