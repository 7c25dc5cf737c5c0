// The frame operations and the undo steps of every change to the frames,
// without a window.

#include "animation/animation_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "animation/frame_operations.h"

using animation::Animation;
using animation::AnimationDocument;
using animation::AnimationState;
using animation::FrameStore;
using animation::Shift;

namespace {

FrameStore::Frame cells(std::initializer_list<std::pair<int, int>> columnRow) {
    FrameStore::Frame f{};
    for (auto [c, r] : columnRow) f[std::size_t(7 * c + r)] = true;
    return f;
}

FrameStore::Frame pattern(int seed) {
    FrameStore::Frame f{};
    for (int k = 0; k < panel::kCells; ++k) f[k] = (k * 5 + seed * 3) % 7 < 2;
    return f;
}

}  // namespace

TEST(FrameOperations, EachOperationMovesTheCellsItShould) {
    const FrameStore::Frame corner = cells({{0, 0}, {1, 0}, {6, 6}});
    struct Case {
        const char* name;
        FrameStore::Frame got, expected;
    } cases[] = {
        {"clear", animation::cleared(), FrameStore::Frame{}},
        {"shift up wraps the top row to the bottom", animation::shifted(corner, Shift::Up),
         cells({{0, 6}, {1, 6}, {6, 5}})},
        {"shift down wraps the bottom row to the top", animation::shifted(corner, Shift::Down),
         cells({{0, 1}, {1, 1}, {6, 0}})},
        {"shift left wraps column 0 to column 6", animation::shifted(corner, Shift::Left),
         cells({{6, 0}, {0, 0}, {5, 6}})},
        {"shift right wraps column 6 to column 0", animation::shifted(corner, Shift::Right),
         cells({{1, 0}, {2, 0}, {0, 6}})},
        {"mirror swaps left and right", animation::mirrored(corner), cells({{6, 0}, {5, 0}, {0, 6}})},
        {"rotate turns the top row into the rightmost column", animation::rotated(corner),
         cells({{6, 0}, {6, 1}, {0, 6}})},
        {"flip swaps top and bottom", animation::flipped(corner), cells({{0, 6}, {1, 6}, {6, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
    FrameStore::Frame inverted = animation::inverted(corner);
    int lit = 0;
    for (int k = 0; k < panel::kCells; ++k) {
        EXPECT_NE(inverted[k], corner[k]) << k;
        lit += inverted[k];
    }
    EXPECT_EQ(lit, 46);
    // Nothing is lost: the opposite shift and a second mirror give the frame back.
    const FrameStore::Frame p = pattern(3);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(animation::shifted(animation::shifted(p, Shift::Up), Shift::Down), p);
        EXPECT_EQ(animation::shifted(animation::shifted(p, Shift::Left), Shift::Right), p);
    }
    FrameStore::Frame around = p;
    for (int i = 0; i < 7; ++i) around = animation::shifted(around, Shift::Right);
    EXPECT_EQ(around, p) << "seven shifts go all the way round";
    EXPECT_EQ(animation::mirrored(animation::mirrored(p)), p);
    EXPECT_EQ(animation::flipped(animation::flipped(p)), p);
    EXPECT_EQ(animation::rotated(animation::rotated(animation::rotated(animation::rotated(p)))), p)
        << "four quarter turns go all the way round";
    EXPECT_EQ(animation::rotated(animation::rotated(p)), animation::flipped(animation::mirrored(p)));
}

// The shapes a drag draws and the region a fill takes, as the cells of a
// frame (column, row).
TEST(FrameOperations, LinesRectanglesAndRegionsTakeTheCellsTheyShould) {
    auto frameOf = [](const std::vector<int>& ks) {
        FrameStore::Frame f{};
        for (int k : ks) f[std::size_t(k)] = true;
        return f;
    };
    auto k = [](int c, int r) { return 7 * c + r; };
    auto both = [](const FrameStore::Frame& a, const FrameStore::Frame& b) {
        FrameStore::Frame out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = a[i] && b[i];
        return out;
    };
    // A ring around the middle: the fill inside stays inside it.
    const FrameStore::Frame ring = frameOf(animation::rectangleCells(k(1, 1), k(5, 5)));
    struct Case {
        const char* name;
        FrameStore::Frame got, expected;
    } cases[] = {
        {"a line along row 2", frameOf(animation::lineCells(k(0, 2), k(6, 2))),
         cells({{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}})},
        {"a diagonal, either way", frameOf(animation::lineCells(k(4, 4), k(0, 0))),
         cells({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}})},
        {"a shallow line, no gaps", frameOf(animation::lineCells(k(0, 0), k(6, 2))),
         cells({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}})},
        {"a line of one cell", frameOf(animation::lineCells(k(3, 3), k(3, 3))), cells({{3, 3}})},
        {"a rectangle's outline, corners given in any order", frameOf(animation::rectangleCells(k(4, 3), k(2, 1))),
         cells({{2, 1}, {3, 1}, {4, 1}, {2, 2}, {4, 2}, {2, 3}, {3, 3}, {4, 3}})},
        {"a flat rectangle is a line", frameOf(animation::rectangleCells(k(0, 6), k(2, 6))),
         cells({{0, 6}, {1, 6}, {2, 6}})},
        {"the fill of the inside of a ring", frameOf(animation::regionCells(ring, k(3, 3))),
         animation::painted(frameOf(animation::rectangleCells(k(2, 2), k(4, 4))), {k(3, 3)}, true)},
        {"the fill of the ring itself", frameOf(animation::regionCells(ring, k(1, 1))), ring},
        {"the fill of the outside goes round the ring", frameOf(animation::regionCells(ring, k(0, 0))),
         both(animation::inverted(ring), animation::inverted(frameOf(animation::regionCells(ring, k(3, 3)))))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(FrameOperations, InsertAndDeleteMoveTheLaterFramesAndNeverPushOneOut) {
    FrameStore store;
    for (int f = 0; f < 5; ++f) store.frame(f) = pattern(f);
    ASSERT_TRUE(animation::insertEmptyFrameAfter(store, 1));
    EXPECT_EQ(store.frame(1), pattern(1));
    EXPECT_EQ(store.frame(2), FrameStore::Frame{});
    EXPECT_EQ(store.frame(3), pattern(2));
    EXPECT_EQ(store.frame(5), pattern(4));
    animation::deleteFrame(store, 2);
    for (int f = 0; f < 5; ++f) EXPECT_EQ(store.frame(f), pattern(f)) << f;
    EXPECT_EQ(store.lastLitFrame(), 4);

    // Frame 1000 holds lit cells: an insertion would push it out.
    store.frame(1000) = pattern(9);
    const FrameStore before = store;
    EXPECT_FALSE(animation::insertEmptyFrameAfter(store, 3));
    EXPECT_FALSE(animation::insertEmptyFrameAfter(store, 1000));
    EXPECT_EQ(store, before);
    animation::deleteFrame(store, 1000);
    EXPECT_EQ(store.frame(1000), FrameStore::Frame{});
    EXPECT_FALSE(animation::insertEmptyFrameAfter(store, 1000)) << "no room after the last frame";
}

// A mixed session: each change is checked against the snapshot before and
// after it, walking back with undo and forth with redo, with moves between
// frames (which are no steps) in between.
TEST(AnimationUndo, EveryChangeUndoesAndRedoesExactlyAndMovesAreNoSteps) {
    AnimationState state;
    AnimationDocument doc(state);
    struct Step {
        const char* name;
        std::function<void()> act;
        bool change;
    };
    Animation opened;
    opened.frames.frame(0) = pattern(7);
    opened.frames.frame(4) = pattern(8);
    opened.editFrame = 4;
    opened.periodMs = 200;
    const std::vector<Step> steps = {
        {"cell 0", [&] { doc.toggleCell(0); }, true},
        {"cell 48", [&] { doc.toggleCell(48); }, true},
        {"|>", [&] { doc.newFrameAsCopy(); }, true},
        {">", [&] { state.nextFrame(); }, false},
        {"cell 10 on frame 2", [&] { doc.toggleCell(10); }, true},
        {"<", [&] { state.previousFrame(); }, false},
        {"invert frame 1", [&] { doc.invertFrame(); }, true},
        {"shift left", [&] { doc.shiftFrame(Shift::Left); }, true},
        {"mirror", [&] { doc.mirrorFrame(); }, true},
        {"frames 0 … 2 shown for 300 ms", [&] { doc.setDurations(0, 2, 300); }, true},
        {"frame 2 for 40 ms, the range given backwards", [&] { doc.setDurations(2, 1, 40); }, true},
        {"frame 1 for the period again", [&] { doc.setDurations(1, 1, 0); }, true},
        {"|> from frame 0 copies its duration too",
         [&] {
             state.setEditFrame(0);
             doc.newFrameAsCopy();
             EXPECT_EQ(state.store().durationMs(1), 300);
         },
         true},
        {"insert after 1 moves frame 2 and its duration up", [&] { EXPECT_TRUE(doc.insertEmptyFrame()); }, true},
        {"cell 3 on the new frame", [&] { doc.toggleCell(3); }, true},
        {"<", [&] { state.previousFrame(); }, false},
        {"delete frame 1", [&] { doc.deleteFrame(); }, true},
        {"shift down", [&] { doc.shiftFrame(Shift::Down); }, true},
        {"clear", [&] { doc.clearFrame(); }, true},
        {"open a file", [&] { doc.replace(opened, "/x/opened.vudi", "Open"); }, true},
        {"cell on the opened frame 4", [&] { doc.toggleCell(20); }, true},
        {"cell on frame 999",
         [&] {
             state.setEditFrame(999);
             doc.toggleCell(5);
         },
         true},
        {"|> at the last frame copies 999 over it",
         [&] {
             state.setEditFrame(1000);
             doc.newFrameAsCopy();
         },
         true},
    };
    std::vector<Animation> history{state.snapshot()};
    std::vector<int> changedOn;  // editFrame right after each change
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const int count = doc.undoStack().count();
        s.act();
        EXPECT_EQ(doc.undoStack().count(), count + (s.change ? 1 : 0));
        if (!s.change) continue;
        EXPECT_NE(state.snapshot().frames, history.back().frames) << "the step changed nothing";
        history.push_back(state.snapshot());
        changedOn.push_back(state.editFrame());
    }
    EXPECT_EQ(doc.path(), "/x/opened.vudi");
    for (int i = int(history.size()) - 1; i > 0; --i) {
        SCOPED_TRACE("undo to " + std::to_string(i - 1));
        doc.undo();
        Animation expected = history[std::size_t(i - 1)];
        // Undo goes back to the frame the change was made on, which may not
        // be where the user had moved to afterwards.
        EXPECT_EQ(state.snapshot().frames, expected.frames);
        EXPECT_EQ(state.periodMs(), expected.periodMs);
    }
    EXPECT_EQ(state.snapshot(), history.front());
    EXPECT_EQ(doc.path(), "") << "undoing the open gives back the file the frames belonged to";
    EXPECT_FALSE(doc.undoStack().canUndo());
    for (std::size_t i = 1; i < history.size(); ++i) {
        SCOPED_TRACE("redo to " + std::to_string(i));
        doc.redo();
        EXPECT_EQ(state.snapshot(), history[i]);
        EXPECT_EQ(state.editFrame(), changedOn[i - 1]);
    }
    EXPECT_FALSE(doc.undoStack().canRedo());
}

TEST(AnimationUndo, UndoShowsTheFrameTheChangeWasMadeOn) {
    AnimationState state;
    AnimationDocument doc(state);
    state.setEditFrame(5);
    doc.toggleCell(3);
    state.setEditFrame(90);
    doc.undo();
    EXPECT_EQ(state.editFrame(), 5);
    EXPECT_FALSE(state.frame(5)[3]);
    state.setEditFrame(0);
    doc.redo();
    EXPECT_EQ(state.editFrame(), 5);
    EXPECT_TRUE(state.frame(5)[3]);
    // "|>" undone goes back to the frame it was pressed on.
    doc.newFrameAsCopy();
    EXPECT_EQ(state.editFrame(), 6);
    doc.undo();
    EXPECT_EQ(state.editFrame(), 5);
    EXPECT_EQ(state.frame(6), FrameStore::Frame{});
}

TEST(AnimationUndo, ARefusedInsertionIsNoStep) {
    AnimationState state;
    AnimationDocument doc(state);
    state.store().frame(1000) = pattern(1);
    EXPECT_FALSE(doc.insertEmptyFrame());
    EXPECT_EQ(doc.undoStack().count(), 0);
    EXPECT_EQ(state.editFrame(), 0);
}

TEST(AnimationUndo, ModifiedFollowsTheSavedStateThroughUndoAndThePeriod) {
    AnimationState state;
    AnimationDocument doc(state);
    int notified = 0;
    doc.onChange = [&] { ++notified; };
    EXPECT_FALSE(doc.modified()) << "the empty store at start is nothing to keep";
    doc.toggleCell(1);
    EXPECT_TRUE(doc.modified());
    doc.undo();
    EXPECT_FALSE(doc.modified());
    doc.redo();
    doc.markSaved("/x/a.vudi");
    EXPECT_FALSE(doc.modified());
    EXPECT_EQ(doc.path(), "/x/a.vudi");
    doc.toggleCell(2);
    doc.undo();
    EXPECT_FALSE(doc.modified()) << "back at what the file holds";
    doc.undo();
    EXPECT_TRUE(doc.modified()) << "before what the file holds";
    doc.redo();
    doc.setPeriodMs(400);
    EXPECT_TRUE(doc.modified()) << "the file holds another period";
    doc.setPeriodMs(100);
    EXPECT_FALSE(doc.modified());
    EXPECT_GE(notified, 8);

    // Opening at start is no step, and the frames are what the file holds.
    Animation a;
    a.frames.frame(3) = pattern(3);
    a.periodMs = 50;
    doc.openAtStart(a, "/x/b.vudi");
    EXPECT_FALSE(doc.modified());
    EXPECT_FALSE(doc.undoStack().canUndo());
    EXPECT_EQ(state.snapshot(), a);
}
