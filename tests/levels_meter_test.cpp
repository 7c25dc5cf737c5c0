// The level meter reads frames off the TXD edges of the simulated line; it
// is checked here against bytes written straight to the port.

#include "sim/level_meter.h"

#include <gtest/gtest.h>

#include <vector>

#include "line_recorder.h"

using platform::Nanos;
using sim::LevelMeter;
using testing_support::VirtualLine;

namespace {

struct MeteredLine {
    explicit MeteredLine(const char* settings = "9600,N,8,1", int baud = 9600, int frameBits = 10)
        : meter(baud, frameBits) {
        line.port.attach(&meter);
        meter.onFrame = [this](const LevelMeter::Frame& f) { frames.push_back(f); };
        line.port.open(settings);
        // Not at 0: the wait before the first frame must not count as a gap.
        line.pump.clock().waitUntil(5 * platform::kMillisecond);
    }
    void write(std::vector<std::uint8_t> bytes) { line.port.output(bytes); }
    // Lets the line run until everything written has left.
    void drain() {
        line.pump.clock().waitUntil(line.port.transmitterEmptyAt());
        line.port.poll();
        meter.advanceTo(line.pump.clock().now());
    }
    VirtualLine line;
    LevelMeter meter;
    std::vector<LevelMeter::Frame> frames;
};

}  // namespace

TEST(LevelMeter, CountsTheSpaceBitTimesOfEveryFrameFromTheEdgesAlone) {
    struct Case {
        std::uint8_t byte;
        int space;
    };
    // Shares of 1..9, and bytes whose zeros are not all at the start.
    const Case cases[] = {{0xFF, 1}, {0xFE, 2}, {0xFC, 3}, {0xF8, 4}, {0xF0, 5}, {0xE0, 6}, {0xC0, 7},
                          {0x80, 8}, {0x00, 9}, {0xAA, 5}, {0x7F, 2}, {0x01, 8}, {0x55, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.byte));
        MeteredLine m;
        m.write(std::vector<std::uint8_t>(20, c.byte));
        m.drain();
        ASSERT_EQ(m.frames.size(), 20u);
        for (const auto& f : m.frames) EXPECT_EQ(f.spaceBits, c.space);
        for (const auto& f : m.frames) EXPECT_EQ(f.bits, c.byte) << "sampled in the middle of each bit";
        EXPECT_EQ(m.meter.lastBits(), c.byte);
        EXPECT_EQ(m.meter.idleBitTimes(), 0u);
        EXPECT_EQ(m.meter.framingErrors(), 0u);
    }
}

TEST(LevelMeter, FramesBackToBackFollowEachOtherByExactlyOneFrameTime) {
    MeteredLine m;
    m.write(std::vector<std::uint8_t>(1000, 0xF0));
    m.drain();
    ASSERT_EQ(m.frames.size(), 1000u);
    for (std::size_t i = 1; i < m.frames.size(); ++i) {
        EXPECT_EQ(m.frames[i].idleBitsBefore, 0);
        // The port's bit clock and the meter's agree to the nanosecond over a frame.
        EXPECT_NEAR(double(m.frames[i].start - m.frames[i - 1].start), double(m.meter.frameTime()), 1.0);
    }
}

TEST(LevelMeter, IdleGapsBetweenFramesAreCountedInBitTimes) {
    for (int gapBits : {1, 3, 10, 57}) {
        SCOPED_TRACE(gapBits);
        // 0xFF leaves only its start bit at space: a gap is a longer mark.
        for (std::uint8_t byte : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
            MeteredLine m;
            m.write({byte, byte});
            m.drain();
            m.line.pump.clock().waitUntil(m.line.pump.clock().now() + gapBits * m.meter.bitTime());
            m.write({byte, byte});
            m.drain();
            ASSERT_EQ(m.frames.size(), 4u);
            EXPECT_EQ(m.frames[2].idleBitsBefore, gapBits);
            EXPECT_EQ(m.meter.idleBitTimes(), static_cast<std::uint64_t>(gapBits));
        }
    }
}

TEST(LevelMeter, TheWaitAfterClosingIsNotAGap) {
    MeteredLine m;
    m.write({0xF0, 0xF0});
    m.drain();
    m.line.port.close();
    m.line.pump.clock().waitUntil(m.line.pump.clock().now() + 50 * platform::kMillisecond);
    m.line.port.open("9600,N,8,1");
    m.write({0xF0});
    m.drain();
    EXPECT_EQ(m.frames.size(), 3u);
    EXPECT_EQ(m.meter.idleBitTimes(), 0u);
}

TEST(LevelMeter, AFrameIsCompleteOnlyOnceItsStopBitHasEnded) {
    MeteredLine m;
    m.write({0x00});
    const Nanos start = m.line.pump.clock().now();
    m.line.pump.clock().waitUntil(start + m.meter.frameTime() - 1);
    m.line.port.poll();
    m.meter.advanceTo(m.line.pump.clock().now());
    EXPECT_EQ(m.meter.frames(), 0u) << "the stop bit is still on the wire";
    m.line.pump.clock().waitUntil(start + m.meter.frameTime());
    m.meter.advanceTo(m.line.pump.clock().now());
    ASSERT_EQ(m.meter.frames(), 1u);
    EXPECT_EQ(m.meter.lastSpaceBits(), 9);
}

TEST(LevelMeter, ChangeLatencyRunsToTheFirstFrameOfTheNewShare) {
    MeteredLine m;
    m.write(std::vector<std::uint8_t>(5, 0xFF));
    const Nanos asked = m.line.pump.clock().now();
    m.meter.expectChange(asked, 4);
    m.write({0xF8});
    m.drain();
    ASSERT_TRUE(m.meter.lastChangeLatency().has_value());
    // Five frames were queued ahead of it, the first of them starting at once.
    EXPECT_NEAR(double(*m.meter.lastChangeLatency()), 5.0 * double(m.meter.frameTime()), 5.0);
    EXPECT_FALSE(m.meter.changePending());
}

TEST(LevelMeter, FramesOfTheNewShareThatStartedBeforeTheRequestDoNotCount) {
    MeteredLine m;
    m.write({0xF8, 0xFF, 0xFF, 0xF8});
    m.line.pump.clock().waitUntil(m.line.pump.clock().now() + m.meter.bitTime());  // first frame under way
    const Nanos asked = m.line.pump.clock().now();
    m.meter.expectChange(asked, 4);
    m.drain();
    ASSERT_TRUE(m.meter.lastChangeLatency().has_value());
    EXPECT_EQ(*m.meter.lastChangeLatency(), m.frames[3].start - asked);
}

TEST(LevelMeter, AnotherFramingIsReadAtItsOwnLength) {
    // 7E1 at 1200 baud: start, 7 data bits, parity, stop = 10 bit times.
    MeteredLine m("1200,E,7,1", 1200, 10);
    m.write({0x70, 0x70});  // 4 zero data bits; parity (even, three ones) is 1
    m.drain();
    ASSERT_EQ(m.frames.size(), 2u);
    EXPECT_EQ(m.frames[1].spaceBits, 5);
    EXPECT_EQ(m.frames[1].bits, 0x70 | 0x80) << "seven data bits, then the parity bit";
    EXPECT_EQ(m.meter.idleBitTimes(), 0u);
}
