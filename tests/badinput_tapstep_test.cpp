// Tapstep's output loop when the device goes away under it, run by the same
// loop the program's main() runs: the error reaches the loop once, the loop
// never steps again, and it wakes only for the user.

#include <gtest/gtest.h>

#include <QRadioButton>

#include "badinput_loop.h"
#include "levels_on_line.h"

using platform::kMillisecond;
using platform::Nanos;

TEST(BadInputTapstep, ADeviceGoneMidOutputIsReportedOnceAndTheLoopThenWaitsForTheUser) {
    testing_support::TapstepOnLine t;
    constexpr Nanos kUnplug = 50 * kMillisecond, kClose = 1000 * kMillisecond;
    const Nanos clicks[] = {300 * kMillisecond, 310 * kMillisecond, 700 * kMillisecond};
    t.chooseAt(0, 4);
    t.line.port.unplugAt(kUnplug);
    // Clicks after the loss: the positions are off, so nothing moves, nothing
    // is sent and no loop starts.
    t.chooseAt(clicks[0], 7);
    t.chooseAt(clicks[1], 7);
    t.chooseAt(clicks[2], 2);
    t.closeAt(kClose);
    testing_support::WatchedLoop loop(t.line.pump, t.window);
    loop.run();

    // Tapstep only sends: the loss shows as a failed write, never a read.
    testing_support::expectOneLostPortReport(loop.portLostReports, "line", {"writing"},
                                             "close Tapstep and start it again once the device is back");
    EXPECT_TRUE(t.window.finished());
    EXPECT_EQ(t.window.drawing().Line1.x1, 1560 + 360 * 4) << "the tap stays at the level last sent";
    for (int k = 0; k < levels::LevelTable::kPositions; ++k) EXPECT_FALSE(t.window.Option1(k)->isEnabled()) << k;

    const auto txd = t.line.recorder.of(platform::Wire::TXD);
    ASSERT_FALSE(txd.empty());
    // What the UART already held (its FIFO and the one-byte queue) may still
    // leave on the modelled wire; nothing written after the loss does.
    EXPECT_LE(txd.back().time, kUnplug + 19 * t.frameTime()) << "a byte written after the loss";

    const auto after = loop.passesFrom(kUnplug + 5 * kMillisecond);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(loop.steps(), after.front().stepsSoFar) << "step() called after the loss";
    std::vector<Nanos> times;
    for (const auto& p : after) times.push_back(p.time);
    EXPECT_EQ(times, (std::vector<Nanos>{clicks[0], clicks[1], clicks[2], kClose})) << "a pass only for the user";
}
