// The line thread's hand-over on the real clock: where commands run and in
// which order, how a hold stops the loop between transfers, and how the
// thread ends. No timing is asserted here (that is the virtual clock's job);
// every wait is for a condition, bounded generously.

#include "platform/loop/line_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits for `condition` on the test's thread; false after a long while.
template <class F>
bool eventually(F condition) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(100us);
    }
    return true;
}

// A stand-in for a scan: each turn is one "transfer" whose drain takes the
// window's commands; with nothing to do, the turn waits for commands.
struct FakeLoop {
    explicit FakeLoop(platform::LineThread& line) : line(line) {}
    void start() {
        line.start(
            [this] {
                if (busy) {
                    transfers.fetch_add(1);
                    line.pump().processEvents();
                } else {
                    line.pump().waitForEvents();
                }
            },
            [this] { return finished; });
    }
    platform::LineThread& line;
    bool busy = false;      // line side only
    bool finished = false;  // line side only
    std::atomic<std::uint64_t> transfers{0};
};

}  // namespace

TEST(LineThread, CommandsRunOnTheLineThreadInTheOrderPosted) {
    platform::SteadyClock clock;
    platform::LineThread line(clock);
    FakeLoop loop(line);
    loop.start();
    std::vector<int> order;  // line side only
    std::thread::id ranOn;
    for (int i = 0; i < 100; ++i) line.post([&, i] { order.push_back(i); });
    line.call([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_NE(ranOn, std::this_thread::get_id());
    line.call([&] {
        ASSERT_EQ(order.size(), 100u);
        for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    });
    line.call([&] { loop.finished = true; });
    line.join();
    EXPECT_FALSE(line.running());
}

TEST(LineThread, ABusyLoopTakesCommandsBetweenTransfersAndAHoldStopsIt) {
    platform::SteadyClock clock;
    platform::LineThread line(clock);
    FakeLoop loop(line);
    loop.start();
    line.post([&] { loop.busy = true; });
    ASSERT_TRUE(eventually([&] { return loop.transfers > 10; }));

    line.hold();
    std::uint64_t atHold = 0;
    // Runs while held: the loop stands in the drain of its last transfer.
    line.call([&] { atHold = loop.transfers; });
    std::this_thread::sleep_for(20ms);
    std::uint64_t whileHeld = 0;
    line.call([&] { whileHeld = loop.transfers; });
    EXPECT_EQ(whileHeld, atHold) << "no transfer while held";

    line.release();
    ASSERT_TRUE(eventually([&] { return loop.transfers > atHold + 10; }));
    line.call([&] { loop.finished = true; });
    line.join();
}

TEST(LineThread, HoldsAddUp) {
    platform::SteadyClock clock;
    platform::LineThread line(clock);
    FakeLoop loop(line);
    loop.start();
    line.post([&] { loop.busy = true; });
    ASSERT_TRUE(eventually([&] { return loop.transfers > 10; }));
    line.hold();
    line.hold();
    line.release();
    std::uint64_t atHold = 0, later = 0;
    line.call([&] { atHold = loop.transfers; });
    std::this_thread::sleep_for(20ms);
    line.call([&] { later = loop.transfers; });
    EXPECT_EQ(later, atHold) << "one hold is still in force";
    line.release();
    ASSERT_TRUE(eventually([&] { return loop.transfers > atHold + 10; }));
    line.call([&] { loop.finished = true; });
    line.join();
}

TEST(LineThread, FinishingWhileHeldEndsTheThread) {
    // The window closes while its dialog holds the line.
    platform::SteadyClock clock;
    platform::LineThread line(clock);
    FakeLoop loop(line);
    loop.start();
    line.post([&] { loop.busy = true; });
    line.hold();
    line.call([&] { loop.finished = true; });
    line.join();
    EXPECT_FALSE(line.running());
}

TEST(LineThread, BeforeStartAndAfterTheEndCommandsRunOnTheCaller) {
    platform::SteadyClock clock;
    platform::LineThread line(clock);
    std::thread::id ranOn;
    line.post([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    FakeLoop loop(line);
    loop.start();
    line.call([&] { loop.finished = true; });
    line.join();
    ranOn = {};
    line.call([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(LineThread, StopEndsAnIdleOrHeldLoop) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "idle");
        platform::SteadyClock clock;
        platform::LineThread line(clock);
        FakeLoop loop(line);
        loop.start();
        if (held) line.hold();
        line.call([] {});
        line.stop();
        line.join();
        EXPECT_FALSE(line.running());
    }
}

TEST(LineThread, TimersMadeFromItsPumpTickOnTheLineThread) {
    platform::SteadyClock clock;
    platform::LineThread line(clock);
    std::atomic<int> ticks{0};
    std::atomic<bool> onLine{true};
    std::thread::id lineId;
    auto timer = line.pump().createTimer([&] {
        if (std::this_thread::get_id() != lineId) onLine = false;
        ++ticks;
    });
    FakeLoop loop(line);
    loop.start();
    line.call([&] {
        lineId = std::this_thread::get_id();
        timer->setInterval(1);
        timer->start();
    });
    // Ticks come both while the loop idles and while it is busy.
    ASSERT_TRUE(eventually([&] { return ticks >= 3; }));
    line.post([&] { loop.busy = true; });
    const int before = ticks;
    ASSERT_TRUE(eventually([&] { return ticks >= before + 3; }));
    EXPECT_TRUE(onLine);
    line.call([&] {
        timer->stop();
        loop.finished = true;
    });
    line.join();
}

TEST(LineThread, AsksForRealtimeSchedulingAndKeepsRunningWithout) {
    platform::SteadyClock clock;
    platform::LineThread line(clock);
    FakeLoop loop(line);
    loop.start();
    line.call([] {});
    const platform::RealtimeOutcome granted = line.realtime();
    // Where the system grants it the policy is named; either way the loop runs.
    EXPECT_FALSE(granted.describe().empty());
    line.call([&] { loop.finished = true; });
    line.join();
}
