// The device goes away under each program's running loop, run by the same
// loop the program's main() runs: one report saying what can no longer be
// driven, the device, the cause and what the port was doing, and what to do;
// nothing more on the line; the loop never steps again and from then on
// wakes only for the timer ticks and the user's actions.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animation_fixture.h"
#include "badinput_loop.h"
#include "levels_on_line.h"
#include "ticker_bench.h"

using platform::Nanos;
using testing_support::ProgramOnLine;
using testing_support::TapstepOnLine;
using testing_support::TickerBench;
using testing_support::VudiOnVirtualLine;

namespace {

constexpr Nanos ms = platform::kMillisecond;

using Reports = std::vector<std::string>;

struct UnplugCase {
    const char* name;
    Nanos unplug, close;
    // The report: what can no longer be driven, what the port was doing
    // (one of these), and what the user can do.
    const char* driven;
    std::vector<std::string> doing;
    const char* whatToDo;
    // The event passes after the loss are looked at from unplug + settle on:
    // they are these, then the close.
    Nanos settle;
    std::vector<Nanos> passesAfterLoss;
    std::function<std::unique_ptr<ProgramOnLine>()> make = nullptr;
    // The user's actions, before and after the loss.
    std::function<void(ProgramOnLine&)> script = nullptr;
    // What the program still does, and what reached the line.
    std::function<void(ProgramOnLine&, const UnplugCase&, const Reports&)> check = nullptr;
};
void PrintTo(const UnplugCase& c, std::ostream* os) { *os << c.name; }

template <class Fixture>
UnplugCase unplugCase(UnplugCase c, std::function<void(Fixture&)> script,
                      std::function<void(Fixture&, const UnplugCase&, const Reports&)> check) {
    c.make = [] { return std::make_unique<Fixture>(); };
    c.script = [script](ProgramOnLine& p) { script(static_cast<Fixture&>(p)); };
    c.check = [check](ProgramOnLine& p, const UnplugCase& self, const Reports& reports) {
        check(static_cast<Fixture&>(p), self, reports);
    };
    return c;
}

std::vector<Nanos> every(Nanos from, Nanos step, Nanos before) {
    std::vector<Nanos> out;
    for (Nanos t = from; t < before; t += step) out.push_back(t);
    return out;
}

// Vudi, playing at 25 ms or stopped with the scan showing frame 0: still
// editable after the loss (a new frame as a copy, a cell toggled at 610 ms).
UnplugCase vudiCase(const char* name, bool playing) {
    constexpr Nanos kEdit = 610 * ms;
    std::vector<Nanos> passes = {kEdit};
    // Timer1 runs from the press at 0 with the 25 ms chosen before it.
    if (playing)
        for (Nanos t : every(225 * ms, 25 * ms, 1000 * ms)) passes.push_back(t);
    std::sort(passes.begin(), passes.end());
    return unplugCase<VudiOnVirtualLine>(
        // Vudi keeps the frames and says to save them before starting again.
        {name, 200 * ms, 1000 * ms, "panel", testing_support::kScanOperations,
         "save them (Ctrl+S), then start Vudi again once the device is back", 5 * ms, passes},
        [playing](VudiOnVirtualLine& v) {
            v.drawFrames(2);
            v.choosePeriod("25");
            v.at(0, [&v] { v.click(v.ui().ComndPUSK); });
            if (!playing) v.at(50 * ms, [&v] { v.click(v.ui().ComndPUSK); });
            v.at(kEdit, [&v] {
                v.click(v.ui().ComndNowNext);
                v.clickCell(48);
            });
        },
        [](VudiOnVirtualLine& v, const UnplugCase& c, const Reports& reports) {
            EXPECT_NE(reports.at(0).find("frames drawn so far are kept and can still be edited"), std::string::npos);
            EXPECT_TRUE(v.window->hasLostPort());
            ASSERT_FALSE(v.latches.empty());
            EXPECT_LT(v.latches.back().time, c.unplug + 2 * v.columnTime());
            EXPECT_EQ(v.window->state().editFrame(), 2);
            EXPECT_TRUE(v.window->state().store().cell(2, 48));
            EXPECT_EQ(v.window->state().store().frame(2)[0], v.window->state().store().frame(1)[0]);
        });
}

const UnplugCase kCases[] = {
    // During a String scan; after the loss only Timer1's ticks (every 100 ms
    // from the window's creation at 0) and the close.
    unplugCase<TickerBench>(
        {"LumatickScrolling", 300 * ms, 1350 * ms, "panel", testing_support::kScanOperations,
         "close Lumatick and start it again once the device is back", 100 * ms, every(400 * ms, 100 * ms, 1350 * ms)},
        [](TickerBench& b) { b.stringAt(10 * ms, QStringLiteral("gone")); },
        [](TickerBench& b, const UnplugCase& c, const Reports&) {
            ASSERT_FALSE(b.latches.empty());
            EXPECT_LT(b.latches.back().time, c.unplug + 2 * b.columnTime());
        }),
    vudiCase("VudiPlaying", true),
    vudiCase("VudiStopped", false),
    // Clicks after the loss: the positions are off, so nothing moves, nothing
    // is sent and no loop starts. Tapstep only sends: the loss shows as a
    // failed write, never a read.
    unplugCase<TapstepOnLine>(
        {"TapstepSending",
         50 * ms,
         1000 * ms,
         "line",
         {"writing"},
         "close Tapstep and start it again once the device is back",
         5 * ms,
         {300 * ms, 310 * ms, 700 * ms}},
        [](TapstepOnLine& t) {
            t.chooseAt(0, 4);
            t.chooseAt(300 * ms, 7);
            t.chooseAt(310 * ms, 7);
            t.chooseAt(700 * ms, 2);
        },
        [](TapstepOnLine& t, const UnplugCase& c, const Reports&) {
            EXPECT_EQ(t.window->drawing().Line1.x1, 1560 + 360 * 4) << "the tap stays at the level last sent";
            for (int k = 0; k < levels::LevelTable::kPositions; ++k)
                EXPECT_FALSE(t.window->Option1(k)->isEnabled()) << k;
            const auto txd = t.line.recorder.of(platform::Wire::TXD);
            ASSERT_FALSE(txd.empty());
            // What the UART already held (its FIFO and the one-byte queue) may still
            // leave on the modelled wire; nothing written after the loss does.
            EXPECT_LE(txd.back().time, c.unplug + 19 * t.frameTime()) << "a byte written after the loss";
        }),
};

class BadInputUnplug : public ::testing::TestWithParam<UnplugCase> {};

TEST_P(BadInputUnplug, ADeviceGoneUnderTheLoopIsReportedOnceAndTheLoopThenWaitsForEvents) {
    const UnplugCase& c = GetParam();
    auto program = c.make();
    ProgramOnLine& p = *program;
    c.script(p);
    p.unplugAt(c.unplug);
    p.closeAt(c.close);
    testing_support::WatchedLoop loop(p.line.pump, p.program());

    loop.run();

    testing_support::expectOneLostPortReport(loop.portLostReports, c.driven, c.doing, c.whatToDo);
    ASSERT_EQ(loop.portLostReports.size(), 1u);
    EXPECT_TRUE(p.program().finished());
    c.check(p, c, loop.portLostReports);

    const auto after = loop.passesFrom(c.unplug + c.settle);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back().stepsSoFar, after.front().stepsSoFar) << "step() called after the loss";
    EXPECT_EQ(loop.steps(), after.front().stepsSoFar) << "step() called after the loss";
    std::vector<Nanos> times;
    for (const auto& pass : after) times.push_back(pass.time);
    std::vector<Nanos> expected = c.passesAfterLoss;
    expected.push_back(c.close);
    EXPECT_EQ(times, expected) << "passes only at timer ticks and the user's actions";
}

INSTANTIATE_TEST_SUITE_P(Programs, BadInputUnplug, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UnplugCase>& info) { return std::string(info.param.name); });

}  // namespace
