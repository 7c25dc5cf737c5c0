// Long runs on the virtual clock: millions of columns of a scrolling text and
// of an animation on the simulated panel. Every latch is checked against the
// content the program meant for that column, the scroll offset and the frame
// counter stay in their cycles, no tick is lost over hours of line time, and
// resident memory stays flat once the run has warmed up.
//
// PANEL_SOAK_COLUMNS sets the length of each run (10 million by default).

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "animation_fixture.h"
#include "reliability_support.h"
#include "ticker_bench.h"

using platform::kMillisecond;
using platform::Nanos;
using testing_support::DtrWatch;
using testing_support::RecorderLimit;
using testing_support::residentKilobytes;

namespace {

constexpr long kRssSlackKb = 2 * 1024;

// Counts what went wrong without stopping a run of millions of columns; the
// first fault is kept to say what it was.
struct Faults {
    std::uint64_t count = 0;
    std::string first;
    void add(const std::string& what) {
        if (count++ == 0) first = what;
    }
};

// Runs the program in slices of line time until `latched()` reaches
// `columns`, reading resident memory once `warmUp` columns are done.
struct SoakFigures {
    std::uint64_t columns = 0;
    double seconds = 0;
    long rssAfterWarmUp = -1, rssAtEnd = -1;
};

template <class Latched>
SoakFigures soak(testing_support::PanelProgramOnLine& p, std::uint64_t columns, Latched latched) {
    SoakFigures f;
    const Nanos columnTime = p.columnTime();
    const std::uint64_t warmUp = std::min<std::uint64_t>(1'000'000, columns / 10);
    const Nanos slice = 10'000 * columnTime;
    const auto start = std::chrono::steady_clock::now();
    while (latched() < columns) {
        const std::uint64_t before = latched();
        p.runUntil(p.now() +
                   std::min<Nanos>(slice, static_cast<Nanos>(columns - before) * columnTime + columnTime / 2));
        if (f.rssAfterWarmUp < 0 && latched() >= warmUp) f.rssAfterWarmUp = residentKilobytes();
        if (latched() == before) break;  // the scan has stopped: the caller's checks will say so
    }
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.rssAtEnd = residentKilobytes();
    f.columns = latched();
    return f;
}

void report(const char* what, const SoakFigures& f) {
    std::printf("[ soak     ] %s: %llu columns in %.1f s; VmRSS %ld kB after warm-up, %ld kB at the end\n", what,
                static_cast<unsigned long long>(f.columns), f.seconds, f.rssAfterWarmUp, f.rssAtEnd);
    std::fflush(stdout);
    ::testing::Test::RecordProperty(std::string(what) + "_columns", std::to_string(f.columns));
    ::testing::Test::RecordProperty(std::string(what) + "_seconds", std::to_string(f.seconds));
    ::testing::Test::RecordProperty(std::string(what) + "_rss_warm_kb", std::to_string(f.rssAfterWarmUp));
    ::testing::Test::RecordProperty(std::string(what) + "_rss_end_kb", std::to_string(f.rssAtEnd));
}

void expectFlatMemory(const SoakFigures& f) {
    if (!testing_support::kResidentMemoryMeaningful) return;
    ASSERT_GT(f.rssAfterWarmUp, 0);
    EXPECT_LE(f.rssAtEnd, f.rssAfterWarmUp + kRssSlackKb) << "resident memory grew over the run";
}

}  // namespace

// 50 characters, padded by the program to 53: the offset cycles 0..363,
// 36.4 s a round, some 330 rounds in ten million columns.
TEST(ReliabilitySoak, LumatickScrollsMillionsOfColumnsEveryLatchAsMeant) {
    const std::uint64_t columns = testing_support::soakColumns();
    const std::string entry = "THE QUICK BROWN FOX JUMPS OVER 13 LAZY DOGS! 0-9?.";
    ASSERT_EQ(entry.size(), 50u);
    const std::string padded = " " + entry + "  ";
    const std::int64_t textLength = static_cast<std::int64_t>(padded.size());
    const std::int64_t cycle = 7 * (textLength - 1);

    testing_support::TickerBench b;
    RecorderLimit limit(b.line.recorder);
    DtrWatch watch;
    b.line.port.attach(&limit);
    b.line.port.attach(&watch);

    // The buffer as the glyph table lays it out, seven columns a character.
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(8 * textLength + 8), 0);
    for (std::size_t i = 0; i < padded.size(); ++i)
        for (int p = 0; p < 7; ++p) expected[7 * i + p] = b.glyphRows(static_cast<unsigned char>(padded[i]), p);

    const Nanos pressAt = 1 * kMillisecond;
    b.stringAt(pressAt, QString::fromStdString(entry));

    std::uint64_t latched = 0, wraps = 0;
    std::int64_t offsetAtStart = 0, lastOffset = 0;
    Faults wrong, outOfRange;
    // The content of a column is read just before its transfer raises DTR:
    // the offset then is the one the column was meant for, even when a tick
    // handled in the drain moves it before the latch.
    watch.onRaise = [&](Nanos t) {
        const std::int64_t k = b.window->state().scrollOffset();
        if (k < 0 || k > cycle - 1)
            outOfRange.add("scrollOffset " + std::to_string(k) + " at " + std::to_string(t) + " ns");
        if (k < lastOffset) ++wraps;
        lastOffset = offsetAtStart = k;
    };
    b.device.onLatch = [&](const testing_support::TickerBench::Latch& l) {
        ++latched;
        const std::uint8_t want = expected[static_cast<std::size_t>(offsetAtStart + l.column)];
        if (l.rows != want)
            wrong.add("column " + std::to_string(l.column) + " at offset " + std::to_string(offsetAtStart) +
                      ": latched " + std::to_string(l.rows) + ", meant " + std::to_string(want));
    };

    const SoakFigures f = soak(b, columns, [&] { return latched; });
    report("lumatick", f);

    EXPECT_EQ(f.columns, columns);
    EXPECT_EQ(b.device.badTransfers(), 0u);
    EXPECT_EQ(b.device.transfers(), latched);
    EXPECT_EQ(wrong.count, 0u) << wrong.first;
    EXPECT_EQ(outOfRange.count, 0u) << outOfRange.first;
    EXPECT_TRUE(b.portLostReports.empty());
    EXPECT_EQ(b.window->state().textLength(), textLength);

    // Timer1 ticks every 100 ms from the window's start; the press put the
    // offset at 0 between the first two ticks. Not one tick lost in hours.
    const std::int64_t ticks = b.now() / (100 * kMillisecond);
    const std::int64_t offset = b.window->state().scrollOffset();
    EXPECT_TRUE(offset == ticks % cycle || offset == (ticks - 1 + cycle) % cycle)
        << "offset " << offset << " after " << ticks << " ticks";
    EXPECT_GE(wraps + 1, static_cast<std::uint64_t>(ticks / cycle));
    EXPECT_LE(wraps, static_cast<std::uint64_t>(ticks / cycle));
    if (columns >= 1'000'000) {
        EXPECT_GE(wraps, 25u) << "the scroll wraps many times";
    }
    expectFlatMemory(f);
}

// Frames 0..99 at 25 ms: 486 000 frame steps and about 4 900 rounds of the
// loop in ten million columns.
TEST(ReliabilitySoak, VudiPlaysMillionsOfColumnsEveryLatchTheFramePlayed) {
    using testing_support::VudiOnVirtualLine;
    const std::uint64_t columns = testing_support::soakColumns();
    constexpr int kFrames = 100;

    VudiOnVirtualLine v;
    RecorderLimit limit(v.line.recorder);
    DtrWatch watch;
    v.line.port.attach(&limit);
    v.line.port.attach(&watch);
    v.drawFrames(kFrames);
    ASSERT_EQ(v.window->state().editFrame(), kFrames - 1);
    v.choosePeriod("25");
    ASSERT_EQ(v.window->timer1().interval(), 25);

    // The rows of column c of frame f, from the store the editor filled.
    auto rowsOf = [&](int f, int c) {
        std::uint8_t rows = 0;
        for (int j = 0; j < 7; ++j)
            if (v.window->state().frame(f)[static_cast<std::size_t>(7 * c + j)]) rows |= std::uint8_t(1u << j);
        return rows;
    };
    for (int f = 0; f < kFrames; ++f) ASSERT_EQ(rowsOf(f, 3), f + 1) << "frame " << f << " names itself";

    const Nanos pressAt = 1 * kMillisecond;
    v.at(pressAt, [&] { v.click(v.ui().ComndPUSK); });

    std::uint64_t latched = 0, wraps = 0;
    int frameAtStart = 0, lastFrame = 0;
    Faults wrong, outOfRange;
    watch.onRaise = [&](Nanos t) {
        const int f = v.window->played().playFrame();
        const int edit = v.window->state().editFrame();
        if (f < 0 || f > edit)
            outOfRange.add("playFrame " + std::to_string(f) + " (editFrame " + std::to_string(edit) + ") at " +
                           std::to_string(t) + " ns");
        if (f < lastFrame) ++wraps;
        lastFrame = frameAtStart = f;
    };
    v.device.onLatch = [&](const sim::PanelDevice::Latch& l) {
        ++latched;
        if (frameAtStart < 0 || frameAtStart >= kFrames) return;  // counted as out of range
        const std::uint8_t want = rowsOf(frameAtStart, l.column);
        if (l.rows != want)
            wrong.add("column " + std::to_string(l.column) + " of frame " + std::to_string(frameAtStart) +
                      ": latched " + std::to_string(l.rows) + ", meant " + std::to_string(want));
    };

    const SoakFigures f = soak(v, columns, [&] { return latched; });
    report("vudi", f);

    EXPECT_EQ(f.columns, columns);
    EXPECT_EQ(v.device.badTransfers(), 0u);
    EXPECT_EQ(v.device.transfers(), latched);
    EXPECT_EQ(wrong.count, 0u) << wrong.first;
    EXPECT_EQ(outOfRange.count, 0u) << outOfRange.first;
    EXPECT_EQ(v.ui().ComndPUSK->text(), "Стоп");

    // One frame step per 25 ms since the press, none lost; the frame number
    // shows the frame before playFrame.
    const Nanos now = v.now();
    const std::int64_t steps = (now - pressAt) / (25 * kMillisecond);
    const int play = v.window->played().playFrame();
    EXPECT_TRUE(play == steps % kFrames || play == (steps - 1) % kFrames)
        << "playFrame " << play << " after " << steps << " steps";
    EXPECT_EQ(v.ui().Label2->text().toInt(), (play + kFrames - 1) % kFrames);
    EXPECT_GE(wraps + 1, static_cast<std::uint64_t>(steps / kFrames));
    EXPECT_LE(wraps, static_cast<std::uint64_t>(steps / kFrames));
    if (columns >= 1'000'000) {
        EXPECT_GE(wraps, 400u) << "the loop wraps many times";
    }
    EXPECT_TRUE(v.latches.empty()) << "the fixture's latch log was replaced: it must not grow";
    expectFlatMemory(f);
}
