// The line thread's hand-over on the real clock: where commands run and in
// which order, how a hold stops the loop between transfers, and how the
// thread ends. No timing is asserted here (that is the virtual clock's job);
// every wait is for a condition, bounded generously.

#include "platform/loop/line_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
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

// One line thread and the loop on it, as every case starts; the loop is
// started by the case. Whatever a case leaves running is stopped before the
// loop goes.
class LineThread : public ::testing::Test {
protected:
    void TearDown() override {
        line.stop();
        line.join();
    }
    // The loop started and busy, some transfers done.
    void startBusy() {
        loop.start();
        line.post([&] { loop.busy = true; });
        ASSERT_TRUE(eventually([&] { return loop.transfers > 10; }));
    }
    // The transfers done so far, as the line's side counts them: after the
    // commands posted before.
    std::uint64_t transfersSoFar() {
        std::uint64_t n = 0;
        line.call([&] { n = loop.transfers; });
        return n;
    }
    // The loop finishes (from the line's side) and the thread ends.
    void finish() {
        line.call([&] { loop.finished = true; });
        line.join();
    }

    platform::SteadyClock clock;
    platform::LineThread line{clock};
    FakeLoop loop{line};
};

}  // namespace

TEST_F(LineThread, CommandsRunOnTheLineThreadInTheOrderPosted) {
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
    finish();
    EXPECT_FALSE(line.running());
}

TEST_F(LineThread, ABusyLoopTakesCommandsBetweenTransfersAndAHoldStopsIt) {
    startBusy();
    line.hold();
    // Runs while held: the loop stands in the drain of its last transfer.
    const std::uint64_t atHold = transfersSoFar();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(transfersSoFar(), atHold) << "no transfer while held";

    line.release();
    ASSERT_TRUE(eventually([&] { return loop.transfers > atHold + 10; }));
    finish();
}

TEST_F(LineThread, HoldsAddUp) {
    startBusy();
    line.hold();
    line.hold();
    line.release();
    const std::uint64_t atHold = transfersSoFar();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(transfersSoFar(), atHold) << "one hold is still in force";
    line.release();
    ASSERT_TRUE(eventually([&] { return loop.transfers > atHold + 10; }));
    finish();
}

TEST_F(LineThread, FinishingWhileHeldEndsTheThread) {
    // The window closes while its dialog holds the line.
    loop.start();
    line.post([&] { loop.busy = true; });
    line.hold();
    finish();
    EXPECT_FALSE(line.running());
}

TEST_F(LineThread, BeforeStartAndAfterTheEndCommandsRunOnTheCaller) {
    std::thread::id ranOn;
    line.post([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    loop.start();
    finish();
    ranOn = {};
    line.call([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(LineThread, StopEndsAnIdleOrHeldLoop) {
    // A thread of its own for each case: the fixture's stays unstarted.
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "idle");
        platform::LineThread own(clock);
        FakeLoop ownLoop(own);
        ownLoop.start();
        if (held) own.hold();
        own.call([] {});
        own.stop();
        own.join();
        EXPECT_FALSE(own.running());
    }
}

TEST_F(LineThread, TimersMadeFromItsPumpTickOnTheLineThread) {
    std::atomic<int> ticks{0};
    std::atomic<bool> onLine{true};
    std::thread::id lineId;
    auto timer = line.pump().createTimer([&] {
        if (std::this_thread::get_id() != lineId) onLine = false;
        ++ticks;
    });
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
    line.call([&] { timer->stop(); });
    finish();
}

TEST_F(LineThread, AsksForRealtimeSchedulingAndKeepsRunningWithout) {
    loop.start();
    line.call([] {});
    const platform::RealtimeOutcome granted = line.realtime();
    // Where the system grants it the policy is named; either way the loop runs.
    EXPECT_FALSE(granted.describe().empty());
    finish();
}

namespace {

// What a content holds (a text's columns, a copy of the frames): how many
// are alive at once, and on which thread each replaced one was freed.
struct Payloads {
    std::atomic<int> alive{0};
    std::atomic<int> peak{0};
    std::mutex mutex;
    std::vector<std::thread::id> freedOn;  // under the mutex
};

struct Payload {
    Payload(Payloads& all, int value) : all(all), value(value) {
        const int now = all.alive.fetch_add(1) + 1;
        int peak = all.peak.load();
        while (now > peak && !all.peak.compare_exchange_weak(peak, now)) {
        }
    }
    ~Payload() {
        all.alive.fetch_sub(1);
        std::lock_guard lock(all.mutex);
        all.freedOn.push_back(std::this_thread::get_id());
    }
    Payloads& all;
    int value;
};

// Keeps the line inside a command until opened: whatever the window hands
// over meanwhile waits for the line.
struct Gate {
    void holdLine(platform::LineThread& line) {
        line.post([this] {
            inside = true;
            std::unique_lock lock(mutex);
            opened.wait(lock, [this] { return open; });
        });
        ASSERT_TRUE(eventually([this] { return inside.load(); }));
    }
    void openGate() {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
    std::atomic<bool> inside{false};
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

}  // namespace

TEST_F(LineThread, ANewerContentReplacesOneNotYetTakenSoAFeedFasterThanTheLineWaitsAsOne) {
    // A feed pouring texts while the line is busy: of each kind one content
    // waits, the newest, however many came; the ones replaced are freed on
    // the window's thread, never on the line's; commands that are not
    // contents all run, in order with the contents.
    loop.start();
    line.post([&] { loop.busy = true; });
    Gate gate;
    gate.holdLine(line);

    Payloads payloads;
    std::vector<std::string> ran;  // line side only
    constexpr int kTexts = 10000;
    std::size_t mostWaiting = 0;
    int commandsPosted = 0;
    for (int i = 0; i < kTexts; ++i) {
        auto text = std::make_shared<Payload>(payloads, i);
        line.handOver(platform::ContentKind::Shown,
                      [&, text] { ran.push_back("text " + std::to_string(text->value)); });
        if (i % 10 == 0) {
            auto period = std::make_shared<Payload>(payloads, i);
            line.handOver(platform::ContentKind::Pace,
                          [&, period] { ran.push_back("period " + std::to_string(period->value)); });
        }
        if (i % 2500 == 1) {
            ++commandsPosted;
            line.post([&, i] { ran.push_back("command " + std::to_string(i)); });
        }
        mostWaiting = std::max(mostWaiting, line.waiting());
    }
    EXPECT_LE(mostWaiting, 2u + commandsPosted) << "one content of each kind, and the commands";
    EXPECT_LE(payloads.peak.load(), 3) << "the waiting two, and the one being handed over";
    {
        std::lock_guard lock(payloads.mutex);
        EXPECT_EQ(payloads.freedOn.size(), std::size_t(kTexts + kTexts / 10 - 2));
        for (std::thread::id id : payloads.freedOn) ASSERT_EQ(id, std::this_thread::get_id());
    }

    gate.openGate();
    line.call([] {});
    const std::vector<std::string> expected = {"command 1",    "command 2501", "command 5001",
                                               "command 7501", "period 9990",  "text 9999"};
    line.call([&] { EXPECT_EQ(ran, expected); });
    EXPECT_EQ(payloads.alive.load(), 0) << "the two taken are freed once run";
    finish();
}

TEST_F(LineThread, AnEndDropsTheContentsNotTakenAndRunsTheCommands) {
    // Closing the window at the height of a feed: the close waits for no
    // content; the commands posted (the close itself among them) still run.
    loop.start();
    Gate gate;
    gate.holdLine(line);
    std::vector<std::string> ran;  // line side, then the test's once joined
    line.handOver(platform::ContentKind::Shown, [&] { ran.push_back("text"); });
    line.post([&] { ran.push_back("close"); });
    line.stop();
    gate.openGate();
    line.join();
    EXPECT_EQ(ran, std::vector<std::string>{"close"});
    EXPECT_EQ(line.waiting(), 0u);
}
