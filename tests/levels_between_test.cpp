// Levels between the positions on the virtual line: what the meter on TXD
// measures while the level moves, and what the window shows meanwhile.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QRadioButton>
#include <QSocketNotifier>

#include "levels/tapstep_start.h"
#include "levels_on_line.h"
#include "sim/level_view.h"

using levels::Level;
using levels::LevelTable;
using platform::kMillisecond;
using platform::kSecond;
using platform::Nanos;
using testing_support::TapstepOnLine;

namespace {

// The FIFO, the one byte the queue holds and the frame already on the wire,
// as for a new position.
constexpr int kLatencyFrames = 16 + 2;

// Space bit times of the frames from `from` on, before `until`.
std::vector<int> sharesBetween(const TapstepOnLine& t, Nanos from, Nanos until) {
    std::vector<int> shares;
    for (const auto& f : t.frames)
        if (f.start >= from && f.start < until) shares.push_back(f.spaceBits);
    return shares;
}

}  // namespace

TEST(TapstepLevels, TheLineNeverIdlesWhileTheLevelChangesEvery200Ms) {
    TapstepOnLine t;
    // Levels that jump across the range and creep by a tenth, in turn.
    std::vector<Level> levels;
    for (int i = 0; i < 50; ++i) levels.push_back(Level{i % 2 ? 100 + (i * 173) % 801 : 437 + i});
    for (std::size_t i = 0; i < levels.size(); ++i)
        t.at(static_cast<Nanos>(i) * 200 * kMillisecond + 1, [&t, level = levels[i]] { t.window->setLevel(level); });
    t.runUntil(10 * kSecond);

    EXPECT_EQ(t.meter.idleBitTimes(), 0u);
    EXPECT_EQ(t.meter.framingErrors(), 0u);
    ASSERT_GE(t.frames.size(), 9500u) << "9600 baud, 10 bit times a frame, for 10 s";
    for (std::size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "level " << levels[i].permille / 10.0 << " % from " << i * 200 << " ms");
        const Nanos from = static_cast<Nanos>(i) * 200 * kMillisecond + kLatencyFrames * t.frameTime();
        const std::vector<int> shares = sharesBetween(t, from, from + 150 * kMillisecond);
        ASSERT_GE(shares.size(), 140u);
        // The first 100 frames of the new level hold its mean within ±0.5 %.
        double sum = 0;
        for (std::size_t j = 0; j < 100; ++j) sum += shares[j];
        EXPECT_NEAR(sum / 100 * 10, levels[i].permille / 10.0, 0.5);
        // The tap stands at the nearest position, its button chosen.
        if (i + 1 == levels.size()) {
            EXPECT_TRUE(t.window->Option1(levels[i].nearestPosition())->isChecked());
            EXPECT_EQ(t.window->drawing().Line1.x1, levels::tapX(levels[i].nearestPosition()));
        }
    }
}

TEST(TapstepLevels, ANewLevelReachesTheLineAsFastAsANewPosition) {
    // From a mix of two bytes to a mix of two others, neither of the old ones.
    const struct { int from, to; } cases[] = {{300, 700}, {234, 678}, {678, 234}, {101, 899}, {899, 101}, {400, 555}};
    for (const auto& c : cases)
        for (int phase = 0; phase < 12; ++phase) {
            SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " at phase " << phase);
            TapstepOnLine t;
            t.at(0, [&] { t.window->setLevel(Level{c.from}); });
            const Nanos at = 50 * kMillisecond + phase * t.frameTime() / 4 + 7777 * phase;
            // The latency counts from when the window takes the new level,
            // as for a click (the event pass after a byte, not `at` itself).
            Nanos taken = -1;
            t.at(at, [&] {
                taken = t.now();
                t.window->setLevel(Level{c.to});
            });
            t.runUntil(at + 40 * kMillisecond);
            const int newLower = c.to / 100, oldLower = c.from / 100;
            // Nothing but the old mix until the new one starts, then only the new one.
            bool changed = false;
            Nanos firstNew = -1;
            for (const auto& f : t.frames) {
                const bool isNew = f.spaceBits == newLower || f.spaceBits == newLower + 1;
                if (!changed && isNew && f.start >= at) {
                    changed = true;
                    firstNew = f.start;
                }
                if (changed)
                    ASSERT_TRUE(isNew) << f.spaceBits;
                else
                    ASSERT_TRUE(f.spaceBits == oldLower || f.spaceBits == oldLower + 1) << f.spaceBits;
            }
            ASSERT_TRUE(changed);
            EXPECT_LE(firstNew - taken, kLatencyFrames * t.frameTime());
            EXPECT_EQ(t.meter.idleBitTimes(), 0u);
        }
}

TEST(TapstepLevels, APositionLevelIsByteForByteTheClickOnThatPosition) {
    for (int k = 0; k < LevelTable::kPositions; ++k) {
        SCOPED_TRACE(k);
        TapstepOnLine clicked, levelled;
        clicked.chooseAt(0, k);
        levelled.at(0, [&] { levelled.window->setLevel(Level::ofPosition(k)); });
        clicked.runUntil(30 * kMillisecond);
        levelled.runUntil(30 * kMillisecond);
        ASSERT_EQ(clicked.line.recorder.events.size(), levelled.line.recorder.events.size());
        for (std::size_t i = 0; i < clicked.line.recorder.events.size(); ++i) {
            ASSERT_EQ(clicked.line.recorder.events[i].time, levelled.line.recorder.events[i].time) << i;
            ASSERT_EQ(clicked.line.recorder.events[i].level, levelled.line.recorder.events[i].level) << i;
        }
    }
}

TEST(TapstepLevels, TheMeterShowsTheMeanAndWhereItStandsBetweenThePositions) {
    TapstepOnLine t;
    t.at(0, [&] { t.window->setLevel(Level{437}); });
    t.runUntil(1100 * kMillisecond);
    const sim::LevelReadout r = sim::readLevelMeter(t.meter, t.now());
    EXPECT_EQ(r.mean.frames, sim::LevelMeter::kMeanFrames);
    EXPECT_EQ(sim::LevelView::meanText(r),
              "Mean over the last 1000 frames: 43.7 %, between positions 3 and 4, 37.0 % of the way");

    TapstepOnLine still;
    still.chooseAt(0, 5);
    still.runUntil(200 * kMillisecond);
    EXPECT_EQ(sim::LevelView::meanText(sim::readLevelMeter(still.meter, still.now())).section(": ", 1),
              "60.0 %, every frame 6 space bit times");
}

// Levels a line at a time from standard input (here a pipe): each good line
// moves the level, a bad one is reported and changes nothing.
TEST(TapstepLevels, StandardInputMovesTheLevelLineByLine) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    TapstepOnLine t;
    QStringList problems;
    levels::TapstepStart start;
    start.levelsFromStdin = true;
    levels::startTapstep(
        *t.window, start, [&](const QString& m) { problems << m; }, fds[0]);
    Nanos until = 0;
    auto feed = [&](const std::string& line) {
        ASSERT_EQ(::write(fds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        // The feed reads when the window's event loop sees the pipe.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        t.runUntil(until += 50 * kMillisecond);
    };
    feed("25.5\n");
    EXPECT_EQ(t.window->output().selectedLevel(), Level{255});
    EXPECT_TRUE(t.window->Option1(2)->isChecked()) << "25.5 % is nearest to position 2 (30 %)";
    feed("loud\n");
    EXPECT_EQ(t.window->output().selectedLevel(), Level{255});
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("'loud'")) << problems[0].toStdString();
    feed("\n 72.1 \r\n");
    EXPECT_EQ(t.window->output().selectedLevel(), Level{721});
    EXPECT_TRUE(t.window->Option1(6)->isChecked());
    EXPECT_EQ(problems.size(), 1) << "an empty line is no level and no trouble";
    ::close(fds[1]);
    ::close(fds[0]);
}

TEST(TapstepLevels, AStartLevelIsSentFromTheFirstFrame) {
    TapstepOnLine t;
    levels::TapstepStart start;
    start.level = Level{812};
    levels::startTapstep(*t.window, start);
    t.runUntil(200 * kMillisecond);
    ASSERT_GE(t.frames.size(), 150u);
    EXPECT_EQ(t.frames.front().start, 0);
    double sum = 0;
    for (std::size_t j = 0; j < 100; ++j) sum += t.frames[j].spaceBits;
    EXPECT_NEAR(sum / 100 * 10, 81.2, 0.5);
    EXPECT_TRUE(t.window->Option1(7)->isChecked());
}
