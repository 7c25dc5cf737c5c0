// Tapstep started with --position K: that position is chosen as the window
// opens, and its byte is on the line from the first frame.

#include "levels/tapstep_start.h"

#include <gtest/gtest.h>

#include <QCommandLineParser>
#include <QRadioButton>

#include "levels_on_line.h"

using levels::LevelTable;
using platform::kMillisecond;
using testing_support::TapstepOnLine;

// Each position gets a window and line of its own, so no byte or tap position carries over from
// the one before. The start is applied before the clock runs, which is why the first frame can be
// expected at time 0.
TEST(TapstepStart, EachPositionIsSentFromTheFirstFrame) {
    for (int k = 0; k < LevelTable::kPositions; ++k) {
        SCOPED_TRACE(k);
        TapstepOnLine t;
        levels::TapstepStart start;
        start.position = k;
        levels::startTapstep(*t.window, start);
        t.runUntil(30 * kMillisecond);
        EXPECT_TRUE(t.window->Option1(k)->isChecked()) << "the button shows the choice";
        EXPECT_EQ(t.window->drawing().Line1.x1, 1560 + 360 * k) << "the tap stands there";
        // Ten bits at 9600 baud take about 1.04 ms, so 30 ms hold about 28 frames. The assertion
        // also guards the front() below against an empty list.
        ASSERT_GE(t.frames.size(), 25u);
        EXPECT_EQ(t.frames.front().start, 0) << "from the start";
        for (const auto& f : t.frames) ASSERT_EQ(f.spaceBits, LevelTable::spaceBitsFor(k));
        EXPECT_EQ(t.meter.idleBitTimes(), 0u);
    }
    TapstepOnLine waiting;
    levels::startTapstep(*waiting.window, {});
    waiting.runUntil(30 * kMillisecond);
    EXPECT_TRUE(waiting.frames.empty()) << "without --position nothing is sent until a click";
}

TEST(TapstepStart, APositionIsOneDigitFrom0To8) {
    struct Case {
        QStringList args;
        int position;  // -1: not given, or refused
        const char* error;
    } cases[] = {
        {{}, -1, nullptr},
        {{"--position", "0"}, 0, nullptr},
        {{"--position=8"}, 8, nullptr},
        {{"--position", "9"}, -1, "not '9'"},
        {{"--position=-1"}, -1, "not '-1'"},
        {{"--position="}, -1, "not ''"},
        {{"--position", "03"}, -1, "not '03'"},
        {{"--position", " 3"}, -1, "not ' 3'"},
        {{"--position", "+3"}, -1, "not '+3'"},
        {{"--position", "3.0"}, -1, "not '3.0'"},
        {{"--position", "three"}, -1, "not 'three'"},
        {{"--position", "\u0663"}, -1, "not '\u0663'"},  // ARABIC-INDIC DIGIT THREE
        {{"--position", "3", "--position", "3"}, -1, "more than once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QCommandLineParser parser;
        parser.addOptions(levels::tapstepStartOptions());
        // parse() returns false on a bad command line, where process() would end the test program.
        // The first string is taken as the program name, not as an argument.
        ASSERT_TRUE(parser.parse(QStringList{"tapstep"} + c.args)) << parser.errorText().toStdString();
        levels::TapstepStart start;
        // No case expects 42, so the check below shows that position is overwritten even when the
        // option is absent or refused.
        start.position = 42;
        const QString error = levels::readTapstepStart(parser, start);
        EXPECT_EQ(start.position, c.position);
        if (c.error)
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        else
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
}
