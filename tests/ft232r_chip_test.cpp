// The FT232R model on the virtual clock: its clock, its buffer, USB's packets
// and frames, its jitter, an unplug and the return to the UART.

#include "sim/ft232r_bitbang_chip.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bitbang_line.h"

using platform::LineEvent;
using platform::Nanos;
using platform::PortError;
using platform::Wire;
using sim::Ft232rBitBangChip;
using sim::Ft232rModel;

namespace {

constexpr double kTicks = 460800;  // four ticks a bit at 115200 baud
constexpr std::uint8_t kIdle = 0x15;
constexpr Nanos kSlot = platform::kMillisecond / 19;

// TXD toggling every state: one edge per tick that reaches the pins.
std::vector<std::uint8_t> toggling(std::size_t n) {
    std::vector<std::uint8_t> s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = i % 2 ? kIdle : 0x14;
    return s;
}

// libftdi's argument for 460800 ticks on a chip of the tables' 16 states a baud.
constexpr int kBaudrate = 7200;

struct Chip {
    explicit Chip(Ft232rModel model = {}) : chip(pump.clock(), model) {
        chip.attach(&recorder);
        chip.open(platform::bitbang_pins::kOutputs, kIdle);
        chip.setBaudrate(kBaudrate);
        rate = 1e9 / chip.tickNs();
    }
    std::vector<LineEvent> txd() {
        chip.poll();
        return recorder.of(Wire::TXD);
    }
    platform::VirtualEventPump pump;
    testing_support::LineRecorder recorder;
    Ft232rBitBangChip chip;
    double rate = 0;
};

// The tables' clock, without jitter.
Ft232rModel steady() {
    Ft232rModel m;
    m.ticksPerBaud = 16;
    m.jitter = 0;
    return m;
}

}  // namespace

TEST(Ft232rChip, TicksAtTheRateTheBaudRateGeneratorMakesFromLibftdisArgument) {
    Chip c(steady());
    // libftdi is asked for 7200, sets the generator for 28800 (3 MHz / 104.125),
    // and the chip ticks at sixteen times that.
    EXPECT_NEAR(c.rate, 16 * 3e6 / 104.125, 0.01);
    EXPECT_NEAR(c.rate / kTicks - 1, 0, 0.001);
    c.pump.clock().waitUntil(30'000);  // between two USB packet slots
    c.chip.write(toggling(200));
    c.pump.clock().waitUntil(10 * platform::kMillisecond);
    const auto edges = c.txd();
    ASSERT_EQ(edges.size(), 200u);
    for (std::size_t i = 1; i < edges.size(); ++i)
        ASSERT_NEAR(double(edges[i].time - edges[i - 1].time), c.chip.tickNs(), 1.0) << "state " << i;
    EXPECT_GE(edges[0].time, kSlot) << "nothing reaches the pins before the next USB packet slot";
    EXPECT_LE(edges[0].time, kSlot + Nanos(c.chip.tickNs()) + 1);
}

TEST(Ft232rChip, ThePortReckonsTheGeneratorRateAsTheChipSetsIt) {
    // The port's reckoning of the generator (platform/ftdi) against the
    // chip's own (every divisor tried): the same rate for every argument
    // from 1 baud up to the fastest, and for the rates the port asks for.
    for (int baud = 1; baud <= 750'000; baud = baud < 1000 ? baud + 7 : baud * 21 / 20 + 1) {
        SCOPED_TRACE(baud);
        const double chip = sim::ft232rGeneratorRate(baud);
        EXPECT_NEAR(platform::ftdiGeneratorRate(baud, false), chip, 1e-9 * chip);
    }
    for (int asked : {600, 2400, 7200, 15625, 28800})
        EXPECT_DOUBLE_EQ(platform::ftdiGeneratorRate(asked, false), sim::ft232rGeneratorRate(asked)) << asked;
}

TEST(Ft232rChip, AWriteReturnsAtOnceAndTheNextWaitsWhileTheLinkCarriesItsLimit) {
    Chip c(steady());
    c.chip.setInFlightLimit(1000);
    c.chip.write(toggling(1000));
    EXPECT_EQ(c.pump.clock().now(), 0) << "the first write is only on its way";
    c.chip.write(toggling(10));
    // The first write completed when its last packet (40 states) found room
    // in the 256-state buffer: once state 1000 - 256 had gone out, at the
    // next USB slot.
    const auto edges = c.txd();
    const Nanos room = edges.at(1000 - 256 - 1).time;
    EXPECT_GE(c.pump.clock().now(), room);
    EXPECT_LE(c.pump.clock().now(), room + kSlot);
    EXPECT_EQ(c.chip.writes(), 2u);
    EXPECT_EQ(c.chip.packets(), 16u + 1u) << "64-byte packets: 15 full and one of 40, then one of 10";
}

TEST(Ft232rChip, ThePinsNeverWaitWhileTheWriterKeepsAheadAndWaitOnceWhenItLags) {
    Chip c(steady());
    c.chip.setInFlightLimit(2048);
    // The writer keeps ahead: the pins never wait for USB.
    for (int i = 0; i < 50; ++i) c.chip.write(toggling(600));
    c.pump.clock().waitUntil(c.chip.lastStateAt() + platform::kMillisecond);
    const auto edges = c.txd();
    ASSERT_EQ(edges.size(), 50u * 600u);
    EXPECT_EQ(c.chip.bufferRanDry(), 0u);
    // A pause longer than the buffer holds leaves the pins waiting once.
    c.pump.clock().waitUntil(c.pump.clock().now() + 5 * platform::kMillisecond);
    c.chip.write(toggling(600));
    EXPECT_EQ(c.chip.bufferRanDry(), 1u);
    // Full-speed USB carries 19 packets of 64 states a millisecond, far more
    // than the chip's 460800 ticks a second take.
    EXPECT_LT(c.rate, 19 * 64 * 1000.0);
}

TEST(Ft232rChip, JitteredTicksMoveEdgesByAtMostHalfATickAndTimeDoesNotDrift) {
    Ft232rModel half = steady();
    half.jitter = 0.5;
    Chip c(half);
    const std::size_t n = 20000;
    c.chip.setInFlightLimit(SIZE_MAX);
    for (int k = 0; k < 10; ++k) c.chip.write(toggling(n / 10));
    c.pump.clock().waitUntil(c.chip.lastStateAt() + platform::kMillisecond);
    const auto edges = c.txd();
    ASSERT_EQ(edges.size(), n);
    const double tick = c.chip.tickNs();
    double shortest = 1e18, longest = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const double d = double(edges[i].time - edges[i - 1].time);
        shortest = std::min(shortest, d);
        longest = std::max(longest, d);
    }
    EXPECT_GT(shortest, 0) << "ticks stay in order";
    EXPECT_LE(longest, 2 * tick + 1);
    EXPECT_GT(longest, 1.5 * tick) << "the jitter is there";
    // The last edge is within half a tick of where a steady clock puts it.
    EXPECT_NEAR(double(edges.back().time - edges.front().time), double(n - 1) * tick, tick + 1);
}

TEST(Ft232rChip, UnpluggedItFailsWritesAndWhatItHeldNeverReachesThePins) {
    Chip c(steady());
    c.chip.unplugAt(300'000);
    c.chip.write(toggling(2000));
    c.pump.clock().waitUntil(400'000);
    try {
        c.chip.write(toggling(10));
        ADD_FAILURE() << "wrote to a chip that is gone";
    } catch (const PortError& e) {
        EXPECT_EQ(e.kind(), PortError::Kind::Io);
        EXPECT_NE(std::string(e.what()).find("unplugged"), std::string::npos) << e.what();
    }
    for (const LineEvent& e : c.txd()) EXPECT_LT(e.time, 300'000);
    c.chip.close();  // lets go without waiting for what it cannot send
}

TEST(Ft232rChip, CloseLetsEverythingSentReachThePinsThenTheUartIdlesTheLines) {
    struct Closed final : sim::LineListener {
        void onLineEvent(const LineEvent&) override {}
        void onLineClosed(Nanos t) override { at = t; }
        Nanos at = -1;
    } closed;
    Chip c(steady());
    c.chip.attach(&closed);
    c.chip.write(std::vector<std::uint8_t>(100, 0x00));  // TXD space, RTS and DTR asserted
    c.chip.close();
    const auto& events = c.recorder.events;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(c.pump.clock().now(), closed.at);
    EXPECT_GE(closed.at, c.chip.lastStateAt());
    EXPECT_TRUE(c.chip.levels().txd);
    EXPECT_FALSE(c.chip.levels().rts);
    EXPECT_FALSE(c.chip.levels().dtr);
    EXPECT_FALSE(c.chip.isOpen());
    EXPECT_THROW(c.chip.write(toggling(1)), PortError);
}

TEST(Ft232rChip, OpeningItTwiceIsRefused) {
    platform::VirtualEventPump pump;
    Ft232rBitBangChip chip(pump.clock());
    const platform::BitBangChip what = chip.open(0x15, kIdle);
    EXPECT_EQ(what.model, "FT232R");
    EXPECT_TRUE(what.hasDtr);
    EXPECT_THROW(chip.open(0x15, kIdle), PortError) << "already open";
}

// The model's clock is its own, not the table's the port starts from: under
// the same divisor a chip of 4 states a baud ticks a quarter as fast as one
// of 16, and wide jitter misses ticks (the states come later still), yet
// keeps their order.
TEST(Ft232rChip, ItsClockFactorAndJitterAreTheModelsOwn) {
    struct Case {
        double ticksPerBaud, jitter;
        double rateLow, rateHigh;  // states a second over a long burst, against 460800 at 16
    } cases[] = {
        {16, 0, 0.999, 1.001},
        {4, 0, 0.2495, 0.2505},
        {4, 0.5, 0.249, 0.251},
        {4, 2, 0.15, 0.249},  // a tick that would overtake the one before is missed
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "clock=" << k.ticksPerBaud << " jitter=" << k.jitter);
        Ft232rModel m = steady();
        m.ticksPerBaud = k.ticksPerBaud;
        m.jitter = k.jitter;
        Chip c(m);
        c.chip.setInFlightLimit(SIZE_MAX);
        const std::size_t n = 20000;
        c.chip.write(toggling(n));
        c.pump.clock().waitUntil(c.chip.lastStateAt() + platform::kMillisecond);
        const auto edges = c.txd();
        ASSERT_EQ(edges.size(), n);
        for (std::size_t i = 1; i < n; ++i) ASSERT_GT(edges[i].time, edges[i - 1].time);
        const double rate = double(n - 1) * 1e9 / double(edges.back().time - edges.front().time);
        EXPECT_GE(rate / kTicks, k.rateLow);
        EXPECT_LE(rate / kTicks, k.rateHigh);
    }
}
