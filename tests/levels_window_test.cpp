// Tapstep on the virtual line: what the window shows, and what the level
// meter on TXD measures while the user picks positions.

#include <gtest/gtest.h>
#include <QButtonGroup>
#include <QRadioButton>

#include <filesystem>

#include "levels_on_line.h"
#include "sigrok_decode.h"
#include "sim/vcd_trace.h"

using levels::LevelTable;
using platform::kMillisecond;
using platform::kSecond;
using platform::Nanos;
using platform::Wire;
using testing_support::TapstepOnLine;

namespace {

// Fewer than this many frames after a selection its byte is on the line:
// the FIFO, the one byte the queue holds and the frame already on the wire.
constexpr int kLatencyFrames = 16 + 2;

std::vector<platform::LineEvent> txd(const TapstepOnLine& t) { return t.line.recorder.of(Wire::TXD); }

}  // namespace

TEST(TapstepWindow, LoadsAsLaidOutAndSendsNothing) {
    TapstepOnLine t;
    EXPECT_EQ(t.window->windowTitle(), "Tapstep");
    // 6030 x 2880 twips at 96 dpi.
    EXPECT_EQ(t.window->size(), QSize(402, 192));
    for (int k = 0; k < LevelTable::kPositions; ++k) {
        SCOPED_TRACE(k);
        QRadioButton* b = t.window->Option1(k);
        EXPECT_EQ(b->text(), "Option1");
        EXPECT_EQ(b->geometry(), QRect(96 + 24 * k, 40, 17, 17));
        EXPECT_FALSE(b->isChecked()) << "none chosen in the layout";
        EXPECT_EQ(b->group(), t.window->Option1(0)->group()) << "one group";
        if (k > 0) {
            EXPECT_EQ(t.window->Option1(k - 1)->nextInFocusChain(), b) << "tab order k";
        }
    }
    EXPECT_TRUE(t.line.port.isOpen());
    EXPECT_EQ(t.line.port.settings().baud, 9600);
    EXPECT_EQ(t.line.port.settings().frameBits(), 10);
    EXPECT_EQ(t.window->drawing().Line1.x1, 1560) << "the tap at position 0, as drawn";
    EXPECT_FALSE(t.window->busy());

    t.runUntil(200 * kMillisecond);
    EXPECT_TRUE(t.line.recorder.events.empty()) << "nothing sent, no modem line touched";
}

TEST(TapstepWindow, TheFocusOnTheFirstButtonChoosesNothing) {
    TapstepOnLine t;
    t.window->activateWindow();
    t.window->Option1(0)->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    t.runUntil(100 * kMillisecond);
    EXPECT_FALSE(t.window->Option1(0)->isChecked());
    EXPECT_FALSE(t.window->busy());
    EXPECT_TRUE(txd(t).empty()) << "0xFF went out that the user never chose";
}

TEST(TapstepWindow, EachPositionMovesTheTapAndFillsTheLineWithItsShare) {
    for (int k = 0; k < LevelTable::kPositions; ++k) {
        SCOPED_TRACE(k);
        TapstepOnLine t;
        t.chooseAt(1 * kMillisecond, k);
        t.runUntil(60 * kMillisecond);
        EXPECT_TRUE(t.window->Option1(k)->isChecked());
        EXPECT_EQ(t.window->drawing().Line1.x1, 1560 + 360 * k);
        EXPECT_EQ(t.window->drawing().Line1.x2, 1560 + 360 * k);
        EXPECT_EQ(t.window->drawing().Line4.x1, 1560 + 360 * k);
        EXPECT_EQ(t.window->output().level, LevelTable::byteFor(k));
        ASSERT_GE(t.frames.size(), 50u) << "9600 baud: about 57 frames in 59 ms";
        for (const auto& f : t.frames) EXPECT_EQ(f.spaceBits, 1 + k);
        EXPECT_EQ(t.meter.idleBitTimes(), 0u);
        EXPECT_EQ(t.frames.front().start, 1 * kMillisecond) << "the first byte leaves with the click";
        EXPECT_TRUE(t.line.recorder.of(Wire::RTS).empty());
        EXPECT_TRUE(t.line.recorder.of(Wire::DTR).empty());
    }
}

TEST(TapstepWindow, ANewPositionReachesTheLineWithinTheFifoAndTwoFrames) {
    struct Case {
        int from, to;
    };
    const Case cases[] = {{0, 8}, {8, 0}, {3, 4}, {4, 3}, {1, 7}, {6, 2}};
    // Selections at many phases of the writer's batches.
    for (const Case& c : cases)
        for (int phase = 0; phase < 40; ++phase) {
            SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " at phase " << phase);
            TapstepOnLine t;
            t.chooseAt(0, c.from);
            const Nanos at = 50 * kMillisecond + phase * t.frameTime() / 4 + 7777 * phase;
            t.chooseAt(at, c.to);
            t.runUntil(at + 40 * kMillisecond);
            ASSERT_TRUE(t.meter.lastChangeLatency().has_value());
            EXPECT_LE(*t.meter.lastChangeLatency(), kLatencyFrames * t.frameTime());
            // After the first frame of the new byte only the new byte, and
            // nothing else before it but the old one.
            bool changed = false;
            for (const auto& f : t.frames) {
                if (f.spaceBits == 1 + c.to && f.start >= at) changed = true;
                EXPECT_EQ(f.spaceBits, changed ? 1 + c.to : 1 + c.from);
            }
            EXPECT_EQ(t.meter.idleBitTimes(), 0u);
        }
}

// Here the loop is stepped on the test's own thread, so a click is handled in
// the event pass after a byte, on the thread that also writes the bytes, and a
// stall there (a repaint that waits for a busy X server answers 10-40 ms late)
// leaves the line living on what is already queued. While the stall is
// shorter than that, the frames stay back to back; a longer one leaves the
// line idle for the rest of the stall. The programs run the loop on a line
// thread of its own, so a stall of the window thread never reaches the line.
TEST(TapstepWindow, AfterAClickTheFramesStayBackToBackWhileTheStallIsShorterThanWhatIsQueued) {
    const Nanos stalls[] = {0, 2 * kMillisecond, 5 * kMillisecond, 9 * kMillisecond, 30 * kMillisecond};
    for (Nanos stall : stalls) {
        SCOPED_TRACE(testing::Message() << "a stall of " << stall / 1000 << " us");
        TapstepOnLine t;
        t.chooseAt(0, 0);
        const Nanos at = 50 * kMillisecond + 1111;
        Nanos queued = -1;
        t.at(at, [&] {
            queued = t.line.port.transmitterEmptyAt() - t.now();
            t.choose(3);
            t.line.pump.clock().waitUntil(t.now() + stall);
        });
        t.runUntil(at + stall + 60 * kMillisecond);
        EXPECT_GE(queued, 10 * t.frameTime()) << "the writer keeps at least ten frames queued";
        const Nanos dry = std::max<Nanos>(0, stall - queued);
        EXPECT_EQ(t.meter.idleBitTimes(), std::uint64_t((dry + t.meter.bitTime() / 2) / t.meter.bitTime()));
        if (stall < 10 * t.frameTime()) {
            EXPECT_EQ(t.meter.idleBitTimes(), 0u) << "frames back to back";
        }
        EXPECT_EQ(t.meter.lastSpaceBits(), 4) << "the new position is on the line";
    }
}

TEST(TapstepWindow, TheSpecifiedDeepQueueHoldsTheOldByteForOverHalfASecond) {
    TapstepOnLine t(512);
    t.chooseAt(0, 0);
    t.chooseAt(1000 * kMillisecond, 8);
    t.runUntil(1700 * kMillisecond);
    ASSERT_TRUE(t.meter.lastChangeLatency().has_value());
    EXPECT_GE(*t.meter.lastChangeLatency(), 500 * t.frameTime());
    EXPECT_LE(*t.meter.lastChangeLatency(), (512 + 17) * t.frameTime());
}

TEST(TapstepWindow, ChoosingTheSamePositionAgainChangesNothingOnTheLine) {
    TapstepOnLine once, twice;
    once.chooseAt(0, 5);
    twice.chooseAt(0, 5);
    twice.chooseAt(20 * kMillisecond, 5);
    twice.chooseAt(20 * kMillisecond + 12345, 5);
    once.runUntil(60 * kMillisecond);
    twice.runUntil(60 * kMillisecond);
    const auto a = txd(once), b = txd(twice);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].time, b[i].time) << i;
        EXPECT_EQ(a[i].level, b[i].level) << i;
    }
}

TEST(TapstepWindow, LongRunsSendBackToBackWithNoIdleBitTime) {
    TapstepOnLine t;
    t.chooseAt(0, 2);
    for (int i = 1; i <= 20; ++i) t.chooseAt(i * 500 * kMillisecond + i * 3331, (i * 5) % 9);
    t.runUntil(10'600 * kMillisecond);
    EXPECT_GE(t.meter.frames(), 10'000u);
    EXPECT_EQ(t.meter.idleBitTimes(), 0u);
    EXPECT_EQ(t.meter.framingErrors(), 0u);
}

TEST(TapstepWindow, ClosingTheWindowEndsTheOutputAtOnce) {
    TapstepOnLine t;
    t.chooseAt(0, 7);
    const Nanos closeAt = 30 * kMillisecond + 123;
    t.closeAt(closeAt);
    t.runUntil(200 * kMillisecond);
    EXPECT_TRUE(t.window->finished());
    EXPECT_FALSE(t.line.port.isOpen());
    ASSERT_GE(t.closedAt, closeAt);
    EXPECT_LE(t.closedAt, closeAt + 17 * t.frameTime()) << "the window waited too long for its events";
    // The frame on the wire completes; no other frame starts after the close.
    ASSERT_FALSE(t.frames.empty());
    EXPECT_LE(t.frames.back().start, t.closedAt);
    for (const auto& e : txd(t))
        if (!e.level) {
            EXPECT_LE(e.time, t.closedAt) << "a start bit after the window closed";
        }
    EXPECT_LE(txd(t).back().time, t.closedAt + t.frameTime());
}

TEST(TapstepWindow, AnUnpluggedPortStopsTheLoopWithoutSpinning) {
    TapstepOnLine t;
    t.chooseAt(0, 4);
    t.unplugAt(20 * kMillisecond);
    t.chooseAt(40 * kMillisecond, 6);
    t.runUntil(100 * kMillisecond);
    ASSERT_EQ(t.portLostReports.size(), 1u) << "the error comes once; the window goes on";
    EXPECT_NE(t.portLostReports[0].find("unplugged"), std::string::npos) << t.portLostReports[0];
    t.runUntil(100 * kMillisecond);
    EXPECT_EQ(t.portLostReports.size(), 1u);
    EXPECT_TRUE(t.window->hasLostPort());
    EXPECT_FALSE(t.window->busy()) << "a later click does not start a loop on the dead port";
    EXPECT_FALSE(t.window->finished()) << "the window stays";
    EXPECT_EQ(t.window->drawing().Line1.x1, 1560 + 360 * 4) << "the positions are off: the tap stays";
    // Waiting for events, not stepping: a handful of passes, not one per
    // byte time of the remaining 80 ms.
    const auto passes = t.line.pump.passes();
    t.runUntil(1000 * kMillisecond);
    EXPECT_LE(t.line.pump.passes() - passes, 2u);
}

TEST(TapstepWindow, ADeviceLostBeforeAnyPositionIsToldAtOnceAndOnce) {
    // Nothing sent yet, nothing to click: the port is watched all the same,
    // and the loss told within the watch's period, not at the first click.
    TapstepOnLine t;
    const Nanos unplug = 250 * kMillisecond;
    t.unplugAt(unplug);
    t.runUntil(unplug - kMillisecond);
    EXPECT_TRUE(t.portLostReports.empty());
    t.runUntil(unplug + levels::LevelOutput::kWatchMs * kMillisecond + kMillisecond);
    ASSERT_EQ(t.portLostReports.size(), 1u);
    EXPECT_NE(t.portLostReports[0].find("unplugged"), std::string::npos) << t.portLostReports[0];
    EXPECT_TRUE(t.window->hasLostPort());
    // Told once; then the loop waits for events instead of looking again.
    const auto passes = t.line.pump.passes();
    t.chooseAt(t.now() + 10 * kMillisecond, 5);
    t.runUntil(3 * kSecond);
    EXPECT_EQ(t.portLostReports.size(), 1u);
    EXPECT_LE(t.line.pump.passes() - passes, 3u);
    EXPECT_FALSE(t.window->busy());
}

TEST(TapstepWindow, ReceivedBytesAreDrainedAndTheOutputGoesOn) {
    TapstepOnLine t;
    int arrivals = 0;
    t.line.pump.onPass = [&] {
        if (t.line.port.isOpen() && ++arrivals % 3 == 0) t.line.port.receive("noise");
    };
    t.chooseAt(0, 3);
    t.runUntil(50 * kMillisecond);
    EXPECT_EQ(t.line.port.inBufferCount(), 0u);
    EXPECT_EQ(t.line.port.receiveOverruns(), 0u);
    EXPECT_EQ(t.meter.idleBitTimes(), 0u);
    EXPECT_GE(t.frames.size(), 45u);
}

// An ordinary logic-analyser tool reads the chosen byte back from a trace.
TEST(TapstepWindow, SigrokDecodesTheChosenByteFromTheTrace) {
    if (!testing_support::sigrokInstalled()) GTEST_SKIP() << "sigrok-cli is not installed";
    const auto path = std::filesystem::temp_directory_path() / "levels_sigrok_test.vcd";
    std::size_t frames = 0;
    {
        TapstepOnLine t;
        sim::VcdTrace trace(path.string(), t.line.port.levels());
        t.line.port.attach(&trace);
        t.chooseAt(2 * kMillisecond, 5);
        t.closeAt(30 * kMillisecond);
        t.runUntil(40 * kMillisecond);
        trace.finish();
        frames = t.frames.size();
    }
    const auto bytes = testing_support::sigrokUartBytes(path, 9600);
    EXPECT_EQ(bytes.exitStatus, 0);
    ASSERT_EQ(bytes.count.size(), 1u) << bytes.count.begin()->first;
    EXPECT_EQ(bytes.count.begin()->first, "E0");
    EXPECT_EQ(bytes.count.begin()->second, frames);
    std::filesystem::remove(path);
}
