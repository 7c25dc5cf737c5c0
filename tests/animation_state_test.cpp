/*
 * Drives AnimationState directly, with no window, timer or port, through the same commands a user
 * has: step back, step on, copy into the next frame, toggle a cell, start and stop. Two frame
 * numbers are kept apart: editFrame, which the editing commands move and clamp to 0 to 1000, and
 * playFrame, which frameStep moves during playback. editFrame is also where the playback loop
 * ends, so the tests set it with goTo before they call startStop and then count ticks. Every test,
 * and every row of a case table, begins with a new state.
 */
#include "animation/animation_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using animation::AnimationState;
using animation::FrameStore;

namespace {

// A frame nobody would draw by accident: cells k with k % m == r.
FrameStore::Frame pattern(int m, int r) {
    // Starts all dark; pattern(3, 1) then lights cells 1, 4, 7 and so on up to 46. Different
    // arguments give different frames, so a copy from the wrong place shows up in a comparison.
    FrameStore::Frame f{};
    for (int k = 0; k < panel::kCells; ++k) f[k] = k % m == r;
    return f;
}

// Gets there by the stepping commands alone, which leave the drawn frames as they are. f must lie
// in 0 to 1000: beyond that the clamp holds editFrame still and the loop would not end.
void goTo(AnimationState& s, int f) {
    while (s.editFrame() < f) s.nextFrame();
    while (s.editFrame() > f) s.previousFrame();
}

}  // namespace

TEST(AnimationEditor, FrameCommandsStepAndClampTheFrameNumber) {
    struct Case {
        int from;
        const char* command;
        int expected;
    } cases[] = {
        {0, "<", 0},  {0, ">", 1},      {0, "|>", 1},      {5, "<", 4},        {5, ">", 6},
        {5, "|>", 6}, {999, ">", 1000}, {1000, ">", 1000}, {1000, "|>", 1000}, {1000, "<", 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + c.command);
        AnimationState s;
        // The state is new for each row, so the start is reached from frame 0 and no row depends
        // on the one before.
        goTo(s, c.from);
        const std::string cmd = c.command;
        if (cmd == "<") s.previousFrame();
        if (cmd == ">") s.nextFrame();
        if (cmd == "|>") s.newFrameAsCopy();
        EXPECT_EQ(s.editFrame(), c.expected);
    }
}

TEST(AnimationEditor, HammeringTheClampsNeverLeavesTheStore) {
    AnimationState s;
    for (int i = 0; i < 40000; ++i) s.nextFrame();  // past the 16-bit range if it were not clamped
    EXPECT_EQ(s.editFrame(), 1000);
    // At the clamp each of these calls still copies frame 999 over frame 1000; only the number
    // stays put.
    for (int i = 0; i < 40000; ++i) s.newFrameAsCopy();
    EXPECT_EQ(s.editFrame(), 1000);
    for (int i = 0; i < 40000; ++i) s.previousFrame();
    EXPECT_EQ(s.editFrame(), 0);
}

TEST(AnimationEditor, NewFrameAsCopyCopiesExactlyAndLeavesOtherFramesAlone) {
    AnimationState s;
    s.store().frame(0) = pattern(3, 1);
    s.store().frame(1) = pattern(5, 0);
    s.store().frame(2) = pattern(7, 2);
    s.newFrameAsCopy();
    EXPECT_EQ(s.editFrame(), 1);
    EXPECT_EQ(s.frame(1), pattern(3, 1)) << "frame 1 is an exact copy of frame 0";
    EXPECT_EQ(s.frame(0), pattern(3, 1));
    EXPECT_EQ(s.frame(2), pattern(7, 2)) << "frames beyond keep their content";

    // At the last frame the number stays and frame 999 is copied over 1000.
    s.store().frame(999) = pattern(4, 3);
    // Frame 1000 starts with a pattern unlike that of 999, so the comparison below passes only if
    // the copy really overwrote it.
    s.store().frame(1000) = pattern(2, 0);
    goTo(s, 1000);
    s.newFrameAsCopy();
    EXPECT_EQ(s.editFrame(), 1000);
    EXPECT_EQ(s.frame(1000), pattern(4, 3));
    EXPECT_EQ(s.frame(999), pattern(4, 3));
}

TEST(AnimationEditor, NextFrameShowsTheFrameAsItWas) {
    AnimationState s;
    s.store().frame(0) = pattern(3, 1);
    s.store().frame(1) = pattern(5, 0);
    s.nextFrame();
    EXPECT_EQ(s.editFrame(), 1);
    EXPECT_EQ(s.frame(1), pattern(5, 0));
    EXPECT_EQ(s.frame(0), pattern(3, 1));
    s.previousFrame();
    EXPECT_EQ(s.frame(0), pattern(3, 1)) << "stepping back keeps what was drawn";
}

TEST(AnimationEditor, ToggleFlipsOneCellOfTheEditedFrameAndTwiceRestoresIt) {
    AnimationState s;
    s.store().frame(3) = pattern(3, 0);
    goTo(s, 3);
    // A copy, not a reference: it has to keep the old cells while toggleCell changes the frame in
    // the store.
    const FrameStore::Frame before = s.frame(3);
    s.toggleCell(48);
    EXPECT_NE(s.frame(3)[48], before[48]);
    for (int k = 0; k < 48; ++k) EXPECT_EQ(s.frame(3)[k], before[k]) << k;
    EXPECT_EQ(s.frame(2), FrameStore::Frame{}) << "only the edited frame changes";
    s.toggleCell(48);
    EXPECT_EQ(s.frame(3), before);
    EXPECT_EQ(s.editFrame(), 3) << "a cell click leaves the frame number alone";
    // The cells are 0 to 48, so these are the nearest numbers outside on either side.
    EXPECT_THROW(s.toggleCell(49), std::out_of_range);
    EXPECT_THROW(s.toggleCell(-1), std::out_of_range);
}

TEST(AnimationPlaybackState, PlaybackRowsAreTheColumnsOfPlayFrame) {
    AnimationState s;
    // In a new state playFrame is 0, so only this cell, number 19, may appear. Cell 42 of frame 1
    // would show up if the rows came from another frame.
    s.store().setCell(0, 7 * 2 + 5, true);  // column 2, row 5
    s.store().setCell(1, 7 * 6 + 0, true);  // column 6, row 0 of another frame
    for (int c = 0; c < 7; ++c)
        for (int j = 0; j < 7; ++j) EXPECT_EQ(s.playbackRows(c)[j], c == 2 && j == 5) << c << "," << j;
}

TEST(AnimationPlaybackState, FrameStepShowsThenAdvancesAndWrapsAfterEditFrame) {
    struct Case {
        const char* name;
        int editFrame;
        std::vector<int> shown;
    } cases[] = {
        {"one frame", 0, {0, 0, 0, 0}},
        {"three frames", 2, {0, 1, 2, 0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationState s;
        goTo(s, c.editFrame);
        s.startStop();
        ASSERT_TRUE(s.playing());
        for (size_t i = 0; i < c.shown.size(); ++i) {
            // frameStep returns the frame now due and moves playFrame on afterwards. With
            // editFrame 2 the third tick returns 2 and leaves playFrame at 0.
            EXPECT_EQ(s.frameStep(), c.shown[i]) << "tick " << i;
            // The panel (playFrame) is already on the frame the next tick shows.
            if (i + 1 < c.shown.size()) {
                EXPECT_EQ(s.playFrame(), c.shown[i + 1]);
            }
        }
    }
}

TEST(AnimationPlaybackState, EditFrameMovedBelowPlayFrameShowsItOnceThenWraps) {
    AnimationState s;
    goTo(s, 4);
    s.startStop();
    EXPECT_EQ(s.frameStep(), 0);
    EXPECT_EQ(s.frameStep(), 1);
    EXPECT_EQ(s.frameStep(), 2);  // playFrame is 3 now
    s.previousFrame();
    s.previousFrame();
    s.previousFrame();  // editFrame 1, below playFrame
    // The end of the loop is tested after a frame is shown, so 3 still appears although editFrame
    // is 1. Because 3 is past the end, the next frame is 0, and from there the loop is 0, 1.
    EXPECT_EQ(s.frameStep(), 3);
    EXPECT_EQ(s.frameStep(), 0);
    EXPECT_EQ(s.frameStep(), 1);
    EXPECT_EQ(s.frameStep(), 0);
}

TEST(AnimationPlaybackState, StopSendsThePanelBackToFrameZeroAndStartRestartsThere) {
    AnimationState s;
    goTo(s, 2);
    s.startStop();
    s.frameStep();
    s.frameStep();
    EXPECT_EQ(s.playFrame(), 2);
    // startStop is one toggle: this second call stops, the third starts again. The two ticks
    // before it left playFrame at 2, so the return to 0 is the work of the stop.
    s.startStop();
    EXPECT_FALSE(s.playing());
    EXPECT_EQ(s.playFrame(), 0);
    s.startStop();
    EXPECT_EQ(s.frameStep(), 0);
}
