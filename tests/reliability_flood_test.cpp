// Bytes flooding the receive line, faster than the programs read them. The
// panel programs stay inside the drain of one transfer with DTR held while
// the bytes keep coming; Tapstep stays inside the drain after one byte. In
// both the window keeps working meanwhile (timer ticks, clicks), memory
// stays bounded whatever the flood's volume, and once the flood stops the
// scan (the output loop) goes on and shows the right picture (sends the
// right byte) again, judged by what the simulated device latched and what
// the level meter measured.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>  // levels_on_line.h clicks one without including it
#include <cstdio>
#include <functional>
#include <vector>

#include "animation_fixture.h"
#include "levels_on_line.h"
#include "reliability_support.h"
#include "ticker_bench.h"

using platform::kMillisecond;
using platform::Nanos;
using testing_support::DtrWatch;
using testing_support::ReceiveFlood;
using testing_support::RecorderLimit;
using testing_support::residentKilobytes;

namespace {

constexpr Nanos ms = kMillisecond;
constexpr Nanos us = 1000;
// 115200 baud 8N1 carries 11 520 bytes a second; 9600 baud 960.
constexpr std::uint64_t kPanelLineRate = 11520, kTapstepLineRate = 960;

// What the program showed at a moment of the flood.
struct Sample {
    Nanos at;
    std::uint64_t transfers;
    bool dtr;
};

// The latches after time t, in order.
std::vector<sim::PanelDevice::Latch> latchesAfter(const std::vector<sim::PanelDevice::Latch>& all, Nanos t) {
    std::vector<sim::PanelDevice::Latch> out;
    for (const auto& l : all)
        if (l.time > t) out.push_back(l);
    return out;
}

// The transfer under way when the flood began ends only after it; then a
// full pass of the right content follows, back to back: from column 0 when
// a command handled during the flood restarted the scan, else from the
// column after the held one.
void expectScanResumes(const std::vector<sim::PanelDevice::Latch>& latches, const ReceiveFlood& flood, Nanos columnTime,
                       bool restarted, const std::function<std::uint8_t(int)>& meant) {
    const auto before = [&] {
        std::vector<sim::PanelDevice::Latch> out;
        for (const auto& l : latches)
            if (l.time <= flood.until()) out.push_back(l);
        return out;
    }();
    ASSERT_FALSE(before.empty());
    EXPECT_LT(before.back().time, flood.from() + columnTime) << "no transfer ends while the bytes keep coming";

    const auto after = latchesAfter(latches, flood.until());
    ASSERT_GE(after.size(), 8u);
    EXPECT_LE(after[0].time, flood.until() + 1 * ms) << "the held transfer ends once the buffer is found empty";
    const int first = restarted ? 0 : (after[0].column + 1) % 7;
    for (int i = 0; i < 7; ++i) {
        const int c = (first + i) % 7;
        SCOPED_TRACE("column " + std::to_string(c) + " after the flood");
        const auto& l = after[static_cast<std::size_t>(i + 1)];
        EXPECT_EQ(l.column, c);
        EXPECT_EQ(l.rows, meant(c));
        EXPECT_NEAR(double(l.time - after[static_cast<std::size_t>(i)].time), double(columnTime), 2.0)
            << "columns back to back again";
    }
}

}  // namespace

// Lumatick scrolls "HELLO" (offset cycle 0..48); the line floods at twice
// its rate from 0.5 s to 2.5 s, and "Symbol" with "ж" is pressed at 1.8 s.
TEST(ReliabilityFlood, LumatickHoldsTheTransferWhileBytesPourInAndStaysResponsive) {
    testing_support::TickerBench b;
    DtrWatch watch;
    b.line.port.attach(&watch);
    const Nanos F0 = 500 * ms, F1 = 2500 * ms;
    ReceiveFlood flood(b.line.pump, b.line.port, 2 * kPanelLineRate, F0, F1);

    b.stringAt(1 * ms, "HELLO");
    b.symbolAt(1800 * ms, "ж");
    std::vector<Sample> samples;
    std::vector<std::int64_t> offsets;
    for (Nanos t : {1000 * ms, 1500 * ms, 2000 * ms, 2400 * ms})
        b.at(t, [&, t] {
            samples.push_back({t, b.device.transfers(), b.line.port.levels().dtr});
            offsets.push_back(b.window->state().scrollOffset());
        });
    b.runUntil(2700 * ms);

    ASSERT_EQ(samples.size(), 4u);
    for (const Sample& s : samples) {
        SCOPED_TRACE("at " + std::to_string(s.at / ms) + " ms");
        EXPECT_TRUE(s.dtr) << "DTR stays asserted while the bytes keep coming";
        EXPECT_EQ(s.transfers, samples.front().transfers) << "no transfer ends during the flood";
    }
    // Timer1 keeps ticking inside the held drain: 5 ticks a half second.
    const std::int64_t cycle = 7 * (8 - 1);
    EXPECT_EQ((offsets[1] - offsets[0] + cycle) % cycle, 5);
    EXPECT_EQ((offsets[2] - offsets[1] + cycle) % cycle, 5);
    EXPECT_EQ((offsets[3] - offsets[2] + cycle) % cycle, 4);
    // The click is handled at once, during the flood.
    ASSERT_EQ(b.pressedAt.size(), 2u);
    EXPECT_GE(b.pressedAt[1], 1800 * ms);
    EXPECT_LE(b.pressedAt[1], 1800 * ms + 1 * ms);
    EXPECT_EQ(b.window->state().symbolText(), "Ж");

    expectScanResumes(b.latches, flood, b.columnTime(), true, [&](int c) { return b.glyphRows(198, c); });
    for (int c = 0; c < 7; ++c) EXPECT_EQ(b.device.rows(c), b.glyphRows(198, c)) << "column " << c;
    EXPECT_EQ(b.device.badTransfers(), 0u);
    EXPECT_NEAR(double(flood.sent()), 2.0 * 2 * kPanelLineRate, 1.0);
    EXPECT_EQ(b.line.port.receiveOverruns(), 0u) << "at twice the line rate the reads keep the buffer from filling";
    EXPECT_EQ(b.line.port.inBufferCount(), 0u);
    EXPECT_TRUE(b.portLostReports.empty());
}

// Vudi plays frames 0..2 at 100 ms from 10 ms on; the line floods at twice
// its rate from 0.3 s to 1.3 s, and "Стоп" is pressed at 1 s.
TEST(ReliabilityFlood, VudiHoldsTheTransferWhileBytesPourInAndStaysResponsive) {
    using testing_support::VudiOnVirtualLine;
    VudiOnVirtualLine v;
    v.drawFrames(3);
    const Nanos F0 = 300 * ms, F1 = 1300 * ms;
    ReceiveFlood flood(v.line.pump, v.line.port, 2 * kPanelLineRate, F0, F1);

    v.at(10 * ms, [&] { v.click(v.ui().ComndPUSK); });
    Nanos stoppedAt = -1;
    v.at(1000 * ms, [&] {
        stoppedAt = v.now();
        v.click(v.ui().ComndPUSK);
    });
    struct Seen {
        Sample sample;
        int label2, playFrame;
        QString caption;
    };
    std::vector<Seen> seen;
    for (Nanos t : {350 * ms, 450 * ms, 550 * ms, 650 * ms, 1100 * ms, 1250 * ms})
        v.at(t, [&, t] {
            seen.push_back({{t, v.device.transfers(), v.line.port.levels().dtr},
                            v.ui().Label2->text().toInt(),
                            v.window->state().playFrame(),
                            v.ui().ComndPUSK->text()});
        });
    v.runUntil(1500 * ms);

    ASSERT_EQ(seen.size(), 6u);
    for (const Seen& s : seen) {
        SCOPED_TRACE("at " + std::to_string(s.sample.at / ms) + " ms");
        EXPECT_TRUE(s.sample.dtr);
        EXPECT_EQ(s.sample.transfers, seen.front().sample.transfers) << "no transfer ends during the flood";
    }
    // Frame steps go on inside the held drain, one every 100 ms.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ((seen[i + 1].label2 - seen[i].label2 + 3) % 3, 1) << i;
        EXPECT_EQ((seen[i + 1].playFrame - seen[i].playFrame + 3) % 3, 1) << i;
        EXPECT_EQ(seen[i].caption, "Стоп");
    }
    // "Стоп", handled during the flood: playback stopped, back at frame 0.
    EXPECT_GE(stoppedAt, 1000 * ms);
    EXPECT_LE(stoppedAt, 1001 * ms);
    EXPECT_EQ(seen[4].caption, "Пуск");
    EXPECT_EQ(seen[4].playFrame, 0);
    EXPECT_EQ(seen[5].label2, seen[4].label2) << "no frame step once stopped";
    EXPECT_FALSE(v.window->timer1().isActive());

    // Frame f carries f + 1 in every column: frame 0 is row 0 alone.
    expectScanResumes(v.latches, flood, v.columnTime(), true, [](int) { return std::uint8_t{1}; });
    EXPECT_EQ(v.device.badTransfers(), 0u);
    EXPECT_EQ(v.line.port.receiveOverruns(), 0u);
    EXPECT_EQ(v.line.port.inBufferCount(), 0u);
}

// Tapstep sends position 3 from 1 ms on; the line floods at twice its rate
// from 0.2 s to 1.2 s, and position 6 is chosen at 0.7 s.
TEST(ReliabilityFlood, TapstepDrainsWhileBytesPourInThenSendsTheNewByteBackToBack) {
    testing_support::TapstepOnLine t;
    const Nanos F0 = 200 * ms, F1 = 1200 * ms;
    ReceiveFlood flood(t.line.pump, t.line.port, 2 * kTapstepLineRate, F0, F1);
    t.chooseAt(1 * ms, 3);
    t.chooseAt(700 * ms, 6);
    Nanos chosenAt = -1;
    t.at(700 * ms, [&] { chosenAt = t.now(); });
    int tapAt800 = -1, levelAt800 = -1;
    t.at(800 * ms, [&] {
        tapAt800 = t.window->drawing().Line1.x1;
        levelAt800 = t.window->output().level;
    });
    t.runUntil(1500 * ms);

    // The click is handled at once, inside the drain the flood holds.
    EXPECT_GE(chosenAt, 700 * ms);
    EXPECT_LE(chosenAt, 700 * ms + 2 * ms);
    EXPECT_EQ(tapAt800, levels::tapX(6));
    EXPECT_EQ(levelAt800, levels::LevelTable::byteFor(6));

    // The output queue and the FIFO (17 bytes) run out within 20 ms of the
    // flood's start; then nothing is written until the buffer is found empty.
    const Nanos frame = t.frameTime();
    std::size_t before = 0, during = 0, after = 0;
    const sim::LevelMeter::Frame* firstAfter = nullptr;
    for (const auto& f : t.frames) {
        if (f.start < F0 + 20 * ms) {
            ++before;
            EXPECT_EQ(f.spaceBits, levels::LevelTable::spaceBitsFor(3));
            if (before > 1) {
                EXPECT_EQ(f.idleBitsBefore, 0) << "back to back before the flood";
            }
        } else if (f.start < F1) {
            ++during;
        } else {
            if (!firstAfter) {
                firstAfter = &f;
            } else {
                EXPECT_EQ(f.idleBitsBefore, 0) << "back to back after the flood, frame at " << f.start;
            }
            ++after;
            EXPECT_EQ(f.spaceBits, levels::LevelTable::spaceBitsFor(6));
        }
    }
    EXPECT_GE(before, 200u);
    EXPECT_EQ(during, 0u) << "no byte is written while the bytes keep coming";
    ASSERT_NE(firstAfter, nullptr);
    EXPECT_LE(firstAfter->start, F1 + 2 * frame) << "output resumes once the buffer is found empty";
    EXPECT_GE(after, static_cast<std::size_t>((1500 * ms - F1) / frame) - 3);
    EXPECT_EQ(t.meter.framingErrors(), 0u);
    EXPECT_NEAR(double(flood.sent()), 1.0 * 2 * kTapstepLineRate, 1.0);
    EXPECT_EQ(t.line.port.receiveOverruns(), 0u);
    EXPECT_EQ(t.line.port.inBufferCount(), 0u);
    EXPECT_TRUE(t.window->busy());
}

namespace {

// A flood far beyond what the receive buffer holds: every pass finds the
// buffer full again, about 20 kB arrive for every 4 kB read, some 300 MB
// through the program's drain in three seconds of line time. What the
// program keeps of them must not grow; what did not fit the buffer is
// counted as overrun.
struct HeavyFlood {
    static constexpr std::uint64_t kRate = 500'000'000;
    static constexpr Nanos kFrom = 100 * ms, kUntil = 3100 * ms;

    HeavyFlood(platform::VirtualEventPump& pump, platform::SimulatedPort& port)
        : port_(port), flood(pump, port, kRate, kFrom, kUntil) {
        flood.passCost = flood.readCost = 20 * us;
        pump.at(kFrom + 500 * ms, [this] { rssWarm = residentKilobytes(); });
        pump.at(kUntil - 1 * ms, [this] { rssEnd = residentKilobytes(); });
    }

    void check(const char* program) const {
        std::printf("[ flood    ] %s: %llu bytes sent, %llu overrun; VmRSS %ld kB after 0.5 s, %ld kB at the end\n",
                    program, static_cast<unsigned long long>(flood.sent()),
                    static_cast<unsigned long long>(port_.receiveOverruns()), rssWarm, rssEnd);
        std::fflush(stdout);
        EXPECT_GT(flood.sent(), 200'000'000u);
        EXPECT_GT(port_.receiveOverruns(), flood.sent() / 2) << "the bounded receive buffer drops the excess";
        EXPECT_LT(port_.receiveOverruns(), flood.sent());
        if (testing_support::kResidentMemoryMeaningful) {
            ASSERT_GT(rssWarm, 0);
            ASSERT_GT(rssEnd, 0);
            EXPECT_LE(rssEnd, rssWarm + 2 * 1024) << "memory grew with the volume of the flood";
        }
    }

    platform::SimulatedPort& port_;
    ReceiveFlood flood;
    long rssWarm = -1, rssEnd = -1;
};

}  // namespace

TEST(ReliabilityFlood, LumatickMemoryStaysBoundedUnderAFloodBeyondTheReceiveBuffer) {
    testing_support::TickerBench b;
    RecorderLimit limit(b.line.recorder);
    b.line.port.attach(&limit);
    HeavyFlood heavy(b.line.pump, b.line.port);
    b.symbolAt(1 * ms, "Ю");
    b.runUntil(HeavyFlood::kUntil + 100 * ms);
    heavy.check("lumatick");
    expectScanResumes(b.latches, heavy.flood, b.columnTime(), false, [&](int c) { return b.glyphRows(222, c); });
    EXPECT_EQ(b.device.badTransfers(), 0u);
}

TEST(ReliabilityFlood, VudiMemoryStaysBoundedUnderAFloodBeyondTheReceiveBuffer) {
    testing_support::VudiOnVirtualLine v;
    RecorderLimit limit(v.line.recorder);
    v.line.port.attach(&limit);
    v.drawFrames(1);
    HeavyFlood heavy(v.line.pump, v.line.port);
    v.at(1 * ms, [&] { v.click(v.ui().ComndPUSK); });
    v.runUntil(HeavyFlood::kUntil + 100 * ms);
    heavy.check("vudi");
    expectScanResumes(v.latches, heavy.flood, v.columnTime(), false, [](int) { return std::uint8_t{1}; });
    EXPECT_EQ(v.device.badTransfers(), 0u);
}

TEST(ReliabilityFlood, TapstepMemoryStaysBoundedUnderAFloodBeyondTheReceiveBuffer) {
    testing_support::TapstepOnLine t;
    RecorderLimit limit(t.line.recorder);
    t.line.port.attach(&limit);
    HeavyFlood heavy(t.line.pump, t.line.port);
    t.chooseAt(1 * ms, 8);
    t.runUntil(HeavyFlood::kUntil + 200 * ms);
    heavy.check("tapstep");
    std::size_t after = 0;
    for (const auto& f : t.frames) {
        if (f.start < HeavyFlood::kUntil) continue;
        if (after++ > 0) {
            EXPECT_EQ(f.idleBitsBefore, 0) << "back to back after the flood";
        }
        EXPECT_EQ(f.spaceBits, 9);
    }
    EXPECT_GE(after, static_cast<std::size_t>(200 * ms / t.frameTime()) - 3);
}
