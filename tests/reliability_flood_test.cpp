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
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animation_fixture.h"
#include "levels_on_line.h"
#include "reliability_support.h"
#include "ticker_bench.h"

using platform::kMillisecond;
using platform::Nanos;
using testing_support::ProgramOnLine;
using testing_support::ReceiveFlood;
using testing_support::RecorderLimit;
using testing_support::residentKilobytes;
using testing_support::TapstepOnLine;
using testing_support::TickerBench;
using testing_support::VudiOnVirtualLine;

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

// What a flood case schedules returns what it checks once the run is over.
using Check = std::function<void()>;

struct FloodCase {
    const char* name;
    std::uint64_t lineRate;  // bytes a second; the flood comes at twice this
    Nanos from, until, runTo;
    std::function<std::unique_ptr<ProgramOnLine>()> make = nullptr;
    std::function<Check(ProgramOnLine&, const ReceiveFlood&)> script = nullptr;
};
void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.name; }

template <class Fixture>
FloodCase floodCase(FloodCase c, std::function<Check(Fixture&, const ReceiveFlood&)> script) {
    c.make = [] { return std::make_unique<Fixture>(); };
    c.script = [script](ProgramOnLine& p, const ReceiveFlood& f) { return script(static_cast<Fixture&>(p), f); };
    return c;
}

// Lumatick scrolls "HELLO" (offset cycle 0..48); the line floods at twice
// its rate from 0.5 s to 2.5 s, and "Symbol" with "ж" is pressed at 1.8 s.
Check lumatickHoldsTheTransfer(TickerBench& b, const ReceiveFlood& flood) {
    b.stringAt(1 * ms, "HELLO");
    b.symbolAt(1800 * ms, "ж");
    auto samples = std::make_shared<std::vector<Sample>>();
    auto offsets = std::make_shared<std::vector<std::int64_t>>();
    for (Nanos t : {1000 * ms, 1500 * ms, 2000 * ms, 2400 * ms})
        b.at(t, [&b, samples, offsets, t] {
            samples->push_back({t, b.device.transfers(), b.line.port.levels().dtr});
            offsets->push_back(b.window->state().scrollOffset());
        });
    return [&b, &flood, samples, offsets] {
        ASSERT_EQ(samples->size(), 4u);
        for (const Sample& s : *samples) {
            SCOPED_TRACE("at " + std::to_string(s.at / ms) + " ms");
            EXPECT_TRUE(s.dtr) << "DTR stays asserted while the bytes keep coming";
            EXPECT_EQ(s.transfers, samples->front().transfers) << "no transfer ends during the flood";
        }
        // Timer1 keeps ticking inside the held drain: 5 ticks a half second.
        const auto& o = *offsets;
        const std::int64_t cycle = 7 * (8 - 1);
        EXPECT_EQ((o[1] - o[0] + cycle) % cycle, 5);
        EXPECT_EQ((o[2] - o[1] + cycle) % cycle, 5);
        EXPECT_EQ((o[3] - o[2] + cycle) % cycle, 4);
        // The click is handled at once, during the flood.
        ASSERT_EQ(b.pressedAt.size(), 2u);
        EXPECT_GE(b.pressedAt[1], 1800 * ms);
        EXPECT_LE(b.pressedAt[1], 1800 * ms + 1 * ms);
        EXPECT_EQ(b.window->state().symbolText(), "Ж");

        expectScanResumes(b.latches, flood, b.columnTime(), true, [&](int c) { return b.glyphRows(198, c); });
        for (int c = 0; c < 7; ++c) EXPECT_EQ(b.device.rows(c), b.glyphRows(198, c)) << "column " << c;
        EXPECT_EQ(b.device.badTransfers(), 0u);
    };
}

// Vudi plays frames 0..2 at 100 ms from 10 ms on; the line floods at twice
// its rate from 0.3 s to 1.3 s, and "Стоп" is pressed at 1 s.
Check vudiHoldsTheTransfer(VudiOnVirtualLine& v, const ReceiveFlood& flood) {
    v.drawFrames(3);
    v.at(10 * ms, [&v] { v.click(v.ui().ComndPUSK); });
    auto stoppedAt = std::make_shared<Nanos>(-1);
    v.at(1000 * ms, [&v, stoppedAt] {
        *stoppedAt = v.now();
        v.click(v.ui().ComndPUSK);
    });
    struct Seen {
        Sample sample;
        int label2, playFrame;
        QString caption;
    };
    auto seen = std::make_shared<std::vector<Seen>>();
    for (Nanos t : {350 * ms, 450 * ms, 550 * ms, 650 * ms, 1100 * ms, 1250 * ms})
        v.at(t, [&v, seen, t] {
            seen->push_back({{t, v.device.transfers(), v.line.port.levels().dtr},
                             v.ui().Label2->text().toInt(),
                             v.window->played().playFrame(),
                             v.ui().ComndPUSK->text()});
        });
    return [&v, &flood, stoppedAt, seen] {
        const auto& s = *seen;
        ASSERT_EQ(s.size(), 6u);
        for (const Seen& x : s) {
            SCOPED_TRACE("at " + std::to_string(x.sample.at / ms) + " ms");
            EXPECT_TRUE(x.sample.dtr);
            EXPECT_EQ(x.sample.transfers, s.front().sample.transfers) << "no transfer ends during the flood";
        }
        // Frame steps go on inside the held drain, one every 100 ms.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ((s[i + 1].label2 - s[i].label2 + 3) % 3, 1) << i;
            EXPECT_EQ((s[i + 1].playFrame - s[i].playFrame + 3) % 3, 1) << i;
            EXPECT_EQ(s[i].caption, "Стоп");
        }
        // "Стоп", handled during the flood: playback stopped, back at frame 0.
        EXPECT_GE(*stoppedAt, 1000 * ms);
        EXPECT_LE(*stoppedAt, 1001 * ms);
        EXPECT_EQ(s[4].caption, "Пуск");
        EXPECT_EQ(s[4].playFrame, 0);
        EXPECT_EQ(s[5].label2, s[4].label2) << "no frame step once stopped";
        EXPECT_FALSE(v.window->timer1().isActive());

        // Frame f carries f + 1 in every column: frame 0 is row 0 alone.
        expectScanResumes(v.latches, flood, v.columnTime(), true, [](int) { return std::uint8_t{1}; });
        EXPECT_EQ(v.device.badTransfers(), 0u);
    };
}

// Tapstep sends position 3 from 1 ms on; the line floods at twice its rate
// from 0.2 s to 1.2 s, and position 6 is chosen at 0.7 s. It drains while
// the bytes pour in, then sends the new byte back to back.
Check tapstepDrainsThenSendsTheNewByte(TapstepOnLine& t, const ReceiveFlood& flood) {
    t.chooseAt(1 * ms, 3);
    t.chooseAt(700 * ms, 6);
    struct Seen {
        Nanos chosenAt = -1;
        int tapAt800 = -1, levelAt800 = -1;
    };
    auto seen = std::make_shared<Seen>();
    t.at(700 * ms, [&t, seen] { seen->chosenAt = t.now(); });
    t.at(800 * ms, [&t, seen] {
        seen->tapAt800 = t.window->drawing().Line1.x1;
        seen->levelAt800 = t.window->output().level;
    });
    return [&t, &flood, seen] {
        const Nanos F0 = flood.from(), F1 = flood.until();
        // The click is handled at once, inside the drain the flood holds.
        EXPECT_GE(seen->chosenAt, 700 * ms);
        EXPECT_LE(seen->chosenAt, 700 * ms + 2 * ms);
        EXPECT_EQ(seen->tapAt800, levels::tapX(6));
        EXPECT_EQ(seen->levelAt800, levels::LevelTable::byteFor(6));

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
        EXPECT_TRUE(t.window->busy());
    };
}

const FloodCase kFloods[] = {
    floodCase<TickerBench>({"Lumatick", kPanelLineRate, 500 * ms, 2500 * ms, 2700 * ms}, lumatickHoldsTheTransfer),
    floodCase<VudiOnVirtualLine>({"Vudi", kPanelLineRate, 300 * ms, 1300 * ms, 1500 * ms}, vudiHoldsTheTransfer),
    floodCase<TapstepOnLine>({"Tapstep", kTapstepLineRate, 200 * ms, 1200 * ms, 1500 * ms},
                             tapstepDrainsThenSendsTheNewByte),
};

class ReliabilityFlood : public ::testing::TestWithParam<FloodCase> {};

// The panel programs hold the transfer under way with DTR up, Tapstep holds
// its loop in the drain after a byte, while the bytes keep coming at twice
// the line rate; the window keeps working meanwhile, and once the flood ends
// the picture (the byte) is the right one again.
TEST_P(ReliabilityFlood, TheProgramHoldsItsLineWhileBytesPourInAndStaysResponsive) {
    const FloodCase& c = GetParam();
    auto program = c.make();
    ProgramOnLine& p = *program;
    ReceiveFlood flood(p.line.pump, p.line.port, 2 * c.lineRate, c.from, c.until);
    const Check check = c.script(p, flood);
    p.runUntil(c.runTo);

    check();
    EXPECT_NEAR(double(flood.sent()), double(c.until - c.from) / double(platform::kSecond) * 2 * c.lineRate, 1.0);
    EXPECT_EQ(p.line.port.receiveOverruns(), 0u) << "at twice the line rate the reads keep the buffer from filling";
    EXPECT_EQ(p.line.port.inBufferCount(), 0u);
    EXPECT_TRUE(p.portLostReports.empty());
}

// A flood far beyond what the receive buffer holds: every pass finds the
// buffer full again, about 20 kB arrive for every 4 kB read, some 300 MB
// through the program's drain in three seconds of line time. What the
// program keeps of them must not grow; what did not fit the buffer is
// counted as overrun.
struct HeavyFlood {
    static constexpr std::uint64_t kRate = 500'000'000;
    static constexpr Nanos kFrom = 100 * ms, kUntil = 3100 * ms;

    HeavyFlood(platform::VirtualEventPump& pump, sim::SimulatedPort& port)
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

    sim::SimulatedPort& port_;
    ReceiveFlood flood;
    long rssWarm = -1, rssEnd = -1;
};

struct HeavyFloodCase {
    const char* name;
    Nanos runOn;  // past the flood's end
    std::function<std::unique_ptr<ProgramOnLine>()> make = nullptr;
    std::function<Check(ProgramOnLine&, const ReceiveFlood&)> script = nullptr;
};
void PrintTo(const HeavyFloodCase& c, std::ostream* os) { *os << c.name; }

template <class Fixture>
HeavyFloodCase heavyFloodCase(const char* name, Nanos runOn,
                              std::function<Check(Fixture&, const ReceiveFlood&)> script) {
    return {name, runOn, [] { return std::make_unique<Fixture>(); },
            [script](ProgramOnLine& p, const ReceiveFlood& f) { return script(static_cast<Fixture&>(p), f); }};
}

const HeavyFloodCase kHeavyFloods[] = {
    heavyFloodCase<TickerBench>("Lumatick", 100 * ms,
                                [](TickerBench& b, const ReceiveFlood& flood) -> Check {
                                    b.symbolAt(1 * ms, "Ю");
                                    return [&b, &flood] {
                                        expectScanResumes(b.latches, flood, b.columnTime(), false,
                                                          [&](int c) { return b.glyphRows(222, c); });
                                        EXPECT_EQ(b.device.badTransfers(), 0u);
                                    };
                                }),
    heavyFloodCase<VudiOnVirtualLine>("Vudi", 100 * ms,
                                      [](VudiOnVirtualLine& v, const ReceiveFlood& flood) -> Check {
                                          v.drawFrames(1);
                                          v.at(1 * ms, [&v] { v.click(v.ui().ComndPUSK); });
                                          return [&v, &flood] {
                                              expectScanResumes(v.latches, flood, v.columnTime(), false,
                                                                [](int) { return std::uint8_t{1}; });
                                              EXPECT_EQ(v.device.badTransfers(), 0u);
                                          };
                                      }),
    heavyFloodCase<TapstepOnLine>("Tapstep", 200 * ms,
                                  [](TapstepOnLine& t, const ReceiveFlood&) -> Check {
                                      t.chooseAt(1 * ms, 8);
                                      return [&t] {
                                          std::size_t after = 0;
                                          for (const auto& f : t.frames) {
                                              if (f.start < HeavyFlood::kUntil) continue;
                                              if (after++ > 0) {
                                                  EXPECT_EQ(f.idleBitsBefore, 0) << "back to back after the flood";
                                              }
                                              EXPECT_EQ(f.spaceBits, 9);
                                          }
                                          EXPECT_GE(after, static_cast<std::size_t>(200 * ms / t.frameTime()) - 3);
                                      };
                                  }),
};

class ReliabilityHeavyFlood : public ::testing::TestWithParam<HeavyFloodCase> {};

TEST_P(ReliabilityHeavyFlood, MemoryStaysBoundedUnderAFloodBeyondTheReceiveBuffer) {
    const HeavyFloodCase& c = GetParam();
    auto program = c.make();
    ProgramOnLine& p = *program;
    RecorderLimit limit(p.line.recorder);
    p.line.port.attach(&limit);
    HeavyFlood heavy(p.line.pump, p.line.port);
    const Check check = c.script(p, heavy.flood);
    p.runUntil(HeavyFlood::kUntil + c.runOn);
    heavy.check(c.name);
    check();
}

template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Programs, ReliabilityFlood, ::testing::ValuesIn(kFloods), caseName<FloodCase>);
INSTANTIATE_TEST_SUITE_P(Programs, ReliabilityHeavyFlood, ::testing::ValuesIn(kHeavyFloods), caseName<HeavyFloodCase>);

}  // namespace
