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

// Frames are stored column by column: cell (c, r) sits at 7 * c + r, so (1, 0) is cell 7 and (6,
// 6) is cell 48, the last one. The pairs may come in any order and a repeated pair changes
// nothing; cells not listed stay dark.
FrameStore::Frame cells(std::initializer_list<std::pair<int, int>> columnRow) {
    FrameStore::Frame f{};
    for (auto [c, r] : columnRow) f[std::size_t(7 * c + r)] = true;
    return f;
}

// Five has no factor in common with 7, so the seven cells of a column take each residue once and
// exactly two of them are lit: no pattern is empty. Seed 0 lights rows 0 and 3, seed 1 rows 1 and
// 5. The seeds repeat after seven, so pattern(7) equals pattern(0); tests that need frames told
// apart must keep their seeds within one round of seven.
FrameStore::Frame pattern(int seed) {
    FrameStore::Frame f{};
    for (int k = 0; k < panel::kCells; ++k) f[k] = (k * 5 + seed * 3) % 7 < 2;
    return f;
}

}  // namespace

TEST(FrameOperations, EachOperationMovesTheCellsItShould) {
    // Two cells on the top edge and one in the opposite corner are enough to give each operation
    // its own result. Shift up and flip, for example, both bring the top pair to row 6 and differ
    // just in where (6, 6) goes: row 5 for the shift, row 0 for the flip.
    const FrameStore::Frame corner = cells({{0, 0}, {1, 0}, {6, 6}});
    // The expected cells are written out by hand, so a wrong formula in an operation cannot also
    // be in the expectation. The rotation takes (c, r) to (6 - r, c): (1, 0) goes to (6, 1) and
    // (6, 6) goes to (0, 6).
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
    // Inversion is checked cell by cell against the original and by a total: 49 cells less the
    // three lit in the corner frame leave 46.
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
    // Each result is fed into the next shift, so every column crosses the edge from 6 to 0 once in
    // the seven rounds. A shift that dropped a column instead of wrapping it would come back with
    // dark cells.
    FrameStore::Frame around = p;
    for (int i = 0; i < 7; ++i) around = animation::shifted(around, Shift::Right);
    EXPECT_EQ(around, p) << "seven shifts go all the way round";
    EXPECT_EQ(animation::mirrored(animation::mirrored(p)), p);
    EXPECT_EQ(animation::flipped(animation::flipped(p)), p);
    EXPECT_EQ(animation::rotated(animation::rotated(animation::rotated(animation::rotated(p)))), p)
        << "four quarter turns go all the way round";
    // Two quarter turns take (c, r) to (6 - c, 6 - r), which is a mirror and a flip together. The
    // check on four turns is not enough alone: merely swapping columns and rows also gives the
    // frame back after four rounds, but it fails here.
    EXPECT_EQ(animation::rotated(animation::rotated(p)), animation::flipped(animation::mirrored(p)));
}

// The shapes a drag draws and the region a fill takes, as the cells of a
// frame (column, row).
TEST(FrameOperations, LinesRectanglesAndRegionsTakeTheCellsTheyShould) {
    // The shape functions return cell indices; turning them into a frame makes the comparison
    // independent of the order in which the cells come and of a cell named twice. An index outside
    // 0 … 48 must not get here, as it is used unchecked.
    auto frameOf = [](const std::vector<int>& ks) {
        FrameStore::Frame f{};
        for (int k : ks) f[std::size_t(k)] = true;
        return f;
    };
    auto k = [](int c, int r) { return 7 * c + r; };
    // The cells lit in both frames. Together with inverted() it serves as a subtraction: both(a,
    // inverted(b)) is a without b.
    auto both = [](const FrameStore::Frame& a, const FrameStore::Frame& b) {
        FrameStore::Frame out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = a[i] && b[i];
        return out;
    };
    // A ring around the middle: the fill inside stays inside it.
    const FrameStore::Frame ring = frameOf(animation::rectangleCells(k(1, 1), k(5, 5)));
    // The ring has 16 cells and encloses nine. The region of a cell is made of cells in the same
    // state as it, so starting on the ring gives the ring, and starting at (0, 0) gives the 24
    // dark cells around it: 33 dark cells in all less the nine inside. The expectation for the
    // outside takes those nine from regionCells itself, which the case of the ring's inside checks
    // against a painted square.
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

// The insertion opens a gap at the frame after the given one, and the deletion closes it again, so
// frames 2 … 4 travel to 3 … 5 and back. Both work on the store directly; no document and no undo
// step take part.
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
    // The copy is what a refused insertion is measured against: a refusal has to be decided before
    // the first frame is moved, or the store would be left half shifted.
    const FrameStore before = store;
    EXPECT_FALSE(animation::insertEmptyFrameAfter(store, 3));
    EXPECT_FALSE(animation::insertEmptyFrameAfter(store, 1000));
    EXPECT_EQ(store, before);
    // Nothing follows frame 1000, so deleting it just leaves it empty. The refusal after it then
    // has another reason than before: no lit cell is in danger any more, but the new frame would
    // be number 1001.
    animation::deleteFrame(store, 1000);
    EXPECT_EQ(store.frame(1000), FrameStore::Frame{});
    EXPECT_FALSE(animation::insertEmptyFrameAfter(store, 1000)) << "no room after the last frame";
}

// A mixed session: each change is checked against the snapshot before and
// after it, walking back with undo and forth with redo, with moves between
// frames (which are no steps) in between.
TEST(AnimationUndo, EveryChangeUndoesAndRedoesExactlyAndMovesAreNoSteps) {
    // The document edits the state it is given, so the test can move between frames on the state
    // itself, without the document hearing of it, and read the results back from there.
    AnimationState state;
    AnimationDocument doc(state);
    // An act with `change` set must add exactly one undo step and alter the frames; one without it
    // must add none. The acts run in order on one document, so each depends on the frame and the
    // contents left by those before it.
    struct Step {
        const char* name;
        std::function<void()> act;
        bool change;
    };
    // The opened animation differs from the session in its frames, its edited frame and its
    // period, so undoing the open has to bring back more than the pictures. Its period of 200 is
    // what the check of periodMs() sees change on the way back.
    Animation opened;
    opened.frames.frame(0) = pattern(7);
    opened.frames.frame(4) = pattern(8);
    opened.editFrame = 4;
    opened.periodMs = 200;
    // A duration of 0 means the frame has none of its own and is shown for the period. That is why
    // the step giving frame 1 a 0 comes before the copy from frame 0: the 300 ms found on frame 1
    // afterwards can only have come with the copy. The cell drawn on frame 999 has a like purpose,
    // as copying it over an empty frame 1000 then alters something.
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
    // history[0] is the state before the first step and history[i] the state after change number
    // i, so change i leads from history[i - 1] to history[i]. Moves are not recorded. changedOn
    // has no entry for the start and is therefore one shorter: change i is at changedOn[i - 1].
    std::vector<Animation> history{state.snapshot()};
    std::vector<int> changedOn;  // editFrame right after each change
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const int count = doc.undoStack().count();
        s.act();
        EXPECT_EQ(doc.undoStack().count(), count + (s.change ? 1 : 0));
        if (!s.change) continue;
        // Without this a step that did nothing would pass the walks below, since undoing and
        // redoing it would do nothing as well. Moves leave the frames alone, so the last recorded
        // entry is still the right one to compare with after them.
        EXPECT_NE(state.snapshot().frames, history.back().frames) << "the step changed nothing";
        history.push_back(state.snapshot());
        changedOn.push_back(state.editFrame());
    }
    EXPECT_EQ(doc.path(), "/x/opened.vudi");
    // Walks from the last change to the first. The snapshot compared with was taken right after
    // the previous change, before any move that followed it, so the frames and the period are
    // compared and the edited frame is left out.
    for (int i = int(history.size()) - 1; i > 0; --i) {
        SCOPED_TRACE("undo to " + std::to_string(i - 1));
        doc.undo();
        Animation expected = history[std::size_t(i - 1)];
        // Undo goes back to the frame the change was made on, which may not
        // be where the user had moved to afterwards.
        EXPECT_EQ(state.snapshot().frames, expected.frames);
        EXPECT_EQ(state.periodMs(), expected.periodMs);
    }
    // At the very start the whole snapshot can be compared: no move came before the first change,
    // so the frame it was made on is also the frame the session began with.
    EXPECT_EQ(state.snapshot(), history.front());
    EXPECT_EQ(doc.path(), "") << "undoing the open gives back the file the frames belonged to";
    EXPECT_FALSE(doc.undoStack().canUndo());
    // On the way forward whole snapshots must match, because redo ends on the frame where the
    // change itself had ended. For a copy to a new frame that is the new frame, not the one it was
    // started from.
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
    // The change is made on frame 5 and the user then moves away, to 90 before the undo and to 0
    // before the redo. Two different places show that both directions go to the frame of the
    // change and do not just stay put.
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
    // This step has two frames to remember: redo and the first run end on the copy, frame 6, while
    // undo returns to its source, frame 5, and empties frame 6 again.
    EXPECT_EQ(state.editFrame(), 6);
    doc.undo();
    EXPECT_EQ(state.editFrame(), 5);
    EXPECT_EQ(state.frame(6), FrameStore::Frame{});
}

TEST(AnimationUndo, ARefusedInsertionIsNoStep) {
    AnimationState state;
    AnimationDocument doc(state);
    // Written straight into the store, past the document, so it leaves no step behind and the
    // count of 0 speaks for the insertion alone. A lit frame 1000 is what makes the insertion at
    // frame 0 impossible.
    state.store().frame(1000) = pattern(1);
    EXPECT_FALSE(doc.insertEmptyFrame());
    EXPECT_EQ(doc.undoStack().count(), 0);
    EXPECT_EQ(state.editFrame(), 0);
}

TEST(AnimationUndo, UndoGoesBackAsFarAsItsLimitAndTheFramesStayModified) {
    // Steps past the limit drop the oldest: undo stops there, with the
    // frames as those first steps left them, still unsaved.
    AnimationState state;
    // With kUndoSteps + 37 toggles the first 37 steps fall off the stack. They were made on cells
    // 0 … 36, each once as 37 is less than the 49 cells, so those cells are still lit when undo
    // can go no further.
    AnimationDocument doc(state);
    constexpr int kBeyond = 37;
    for (int i = 0; i < AnimationDocument::kUndoSteps + kBeyond; ++i) doc.toggleCell(i % panel::kCells);
    int undone = 0;
    while (doc.undoStack().canUndo()) doc.undo(), ++undone;
    EXPECT_EQ(undone, AnimationDocument::kUndoSteps);
    AnimationState expected;
    for (int i = 0; i < kBeyond; ++i) expected.toggleCell(i % panel::kCells);
    EXPECT_TRUE(state.store() == expected.store());
    // The bottom of a stack that has dropped steps is not the state the session started from. A
    // document that took "nothing left to undo" for "unmodified" would let these 37 cells be lost
    // without a question.
    EXPECT_TRUE(doc.modified());
}

TEST(AnimationUndo, ModifiedFollowsTheSavedStateThroughUndoAndThePeriod) {
    AnimationState state;
    AnimationDocument doc(state);
    int notified = 0;
    // Called when the document changes in a way a window has to show. The ten calls up to the
    // check of the count (toggles, undos, redos, the save and the two periods) must bring at least
    // eight notifications; the bound leaves room for calls that notify more than once.
    doc.onChange = [&] { ++notified; };
    EXPECT_FALSE(doc.modified()) << "the empty store at start is nothing to keep";
    doc.toggleCell(1);
    EXPECT_TRUE(doc.modified());
    doc.undo();
    EXPECT_FALSE(doc.modified());
    doc.redo();
    // From here the saved state is the one with cell 1 lit, one step above the bottom of the
    // stack. Being unmodified now means standing at that step, so undoing below it counts as a
    // modification although it leads back to the empty store.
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
    // A new state has a period of 100, and that is what was saved. The period is compared by
    // value: setting it back is enough, with no undo involved, as choosing a period is no step.
    doc.setPeriodMs(100);
    EXPECT_FALSE(doc.modified());
    EXPECT_GE(notified, 8);

    // Opening at start is no step, and the frames are what the file holds.
    Animation a;
    a.frames.frame(3) = pattern(3);
    a.periodMs = 50;
    // The steps made earlier in this test belong to other frames and must go: undoing one of them
    // on the opened animation would mix the two.
    doc.openAtStart(a, "/x/b.vudi");
    EXPECT_FALSE(doc.modified());
    EXPECT_FALSE(doc.undoStack().canUndo());
    EXPECT_EQ(state.snapshot(), a);
}

namespace {

// Frame "label" L: cells 0 … 9 hold L + 1 in binary and cell 48 is lit, so
// no labelled frame is empty and each names where it came from.
FrameStore::Frame labelled(int L) {
    // Label 4, for example, is 5 in binary, 101, and lights cells 0 and 2 beside cell 48. Ten bits
    // tell the labels 0 … 1022 apart, which covers the 1001 frames of a store; from 1023 on the
    // low bits start again and labels would no longer be unique.
    FrameStore::Frame f{};
    for (int k = 0; k < 10; ++k) f[std::size_t(k)] = ((L + 1) >> k) & 1;
    f[48] = true;
    return f;
}

// A store described frame by frame from frame `from` on: {label, duration};
// label -1 is an empty frame. Frames before `from` and after the list are empty.
struct Described {
    // A duration of 0 ms stands for none of its own, so {2, 0} is frame label 2 shown for the
    // period.
    int label, ms;
};
// The duration is set for empty frames too, so {-1, 500} describes a frame without a picture that
// still counts as used.
FrameStore storeOf(const std::vector<Described>& frames, int from = 0) {
    FrameStore s;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int f = from + int(i);
        if (frames[i].label >= 0) s.frame(f) = labelled(frames[i].label);
        s.setDurationMs(f, frames[i].ms);
    }
    return s;
}

// The frames from `from` up to the last used one, as labels (-1 empty, -2 a
// frame no label gives) and durations: what a failed case prints.
std::string describe(const FrameStore& s, int from = 0) {
    // A label is followed by "/" and the duration if it has one: labels 1 with 250 ms, an empty
    // frame and label 2 print as "1/250 -1 2 ". The search tries the 1023 unique labels and leaves
    // a frame none of them matches at -2.
    std::string out;
    for (int f = from; f <= s.lastUsedFrame(); ++f) {
        int label = animation::isEmpty(s.frame(f)) ? -1 : -2;
        for (int L = 0; L < 1023 && label == -2; ++L)
            if (s.frame(f) == labelled(L)) label = L;
        out += std::to_string(label) + (s.durationMs(f) ? "/" + std::to_string(s.durationMs(f)) : "") + " ";
    }
    return out;
}

// Frames 0 … n - 1 labelled 0 … n - 1; every seventh has a duration.
FrameStore counted(int n, int from = 0) {
    // The durations depend on the frame number: frame 3 has 33 ms, frame 10 has 40 ms. A duration
    // left behind when its frame moves, or moved to the wrong frame, therefore shows.
    // counted(1001) fills the store from frame 0 to frame 1000.
    std::vector<Described> d;
    for (int i = 0; i < n; ++i) d.push_back({from + i, (from + i) % 7 == 3 ? 30 + from + i : 0});
    return storeOf(d, from);
}

}  // namespace

TEST(FrameRanges, CopyInsertAndDeleteMoveFramesWithTheirDurations) {
    // Frames with and without a duration alternate, so a run taken from the middle, such as 1 … 2,
    // carries one of each. Ranges include both ends.
    const FrameStore abcd = storeOf({{0, 0}, {1, 250}, {2, 0}, {3, 40}});
    EXPECT_EQ(animation::copiedFrames(abcd, {1, 2}), animation::FrameRun({{labelled(1), 250}, {labelled(2), 0}}));
    EXPECT_EQ(animation::rangeBetween(7, -3), (animation::FrameRange{0, 7})) << "either way round, held to the store";
    EXPECT_EQ(animation::rangeBetween(999, 4000), (animation::FrameRange{999, 1000}));

    // `done` is what the act returns: false means refused, and `after` is then the same store as
    // `before`.
    struct Case {
        const char* name;
        FrameStore before;
        std::function<bool(FrameStore&)> act;
        bool done;
        FrameStore after;
    };
    // A run owns its frames and durations, so it can be inserted into any of the stores below.
    // insertFramesAt takes the index the first new frame gets, unlike insertEmptyFrameAfter, which
    // takes the frame before it; index 0 is thus possible here.
    const animation::FrameRun bc = animation::copiedFrames(abcd, {1, 2});
    const FrameStore full = counted(1001);
    // A duration alone makes a frame worth keeping. Inserting two frames would move this one to
    // 1002, so the insertion has to be refused although frame 1000 shows nothing.
    FrameStore lastHeld = abcd;  // frame 1000 holds only a duration
    lastHeld.setDurationMs(1000, 500);
    const Case cases[] = {
        {"insert at 0: every frame moves up", abcd, [&](FrameStore& s) { return insertFramesAt(s, 0, bc); }, true,
         storeOf({{1, 250}, {2, 0}, {0, 0}, {1, 250}, {2, 0}, {3, 40}})},
        {"insert after the last frame drawn", abcd, [&](FrameStore& s) { return insertFramesAt(s, 4, bc); }, true,
         storeOf({{0, 0}, {1, 250}, {2, 0}, {3, 40}, {1, 250}, {2, 0}})},
        {"insert ending at frame 1000 exactly", counted(999), [&](FrameStore& s) { return insertFramesAt(s, 999, bc); },
         true,
         [] {
             // Frames 0 … 998 are in use, so a run of two at 999 takes 999 and 1000, the last
             // places there are. With counted(1000) the same run put at 3 would send frame 999 to
             // 1001, and is refused.
             FrameStore s = counted(999);
             s.frame(999) = labelled(1), s.setDurationMs(999, 250), s.frame(1000) = labelled(2);
             return s;
         }()},
        {"insert past frame 1000", abcd, [&](FrameStore& s) { return insertFramesAt(s, 1000, bc); }, false, abcd},
        {"insert that would push a drawn frame out", counted(1000),
         [&](FrameStore& s) { return insertFramesAt(s, 3, bc); }, false, counted(1000)},
        {"insert that would push a duration out", lastHeld, [&](FrameStore& s) { return insertFramesAt(s, 1, bc); },
         false, lastHeld},
        {"insert nothing", abcd, [&](FrameStore& s) { return insertFramesAt(s, 1, {}); }, false, abcd},
        {"delete from the middle", abcd,
         [](FrameStore& s) {
             deleteFrames(s, {1, 2});
             return true;
         },
         true, storeOf({{0, 0}, {3, 40}})},
        {"delete the first frame", abcd,
         [](FrameStore& s) {
             deleteFrames(s, {0, 0});
             return true;
         },
         true, storeOf({{1, 250}, {2, 0}, {3, 40}})},
        {"delete the last two of a full store: they come back empty", full,
         [](FrameStore& s) {
             deleteFrames(s, {999, 1000});
             return true;
         },
         true, counted(999)},
        {"delete every frame", full,
         [](FrameStore& s) {
             deleteFrames(s, {0, 1000});
             return true;
         },
         true, FrameStore{}},
        {"delete 0 … 499 of a full store", full,
         [](FrameStore& s) {
             deleteFrames(s, {0, 499});
             return true;
         },
         true,
         [&] {
             // Deleting 500 of 1001 frames leaves 501: frame 500 becomes frame 0 and frame 1000
             // becomes frame 500, each with its duration, and 501 … 1000 are empty.
             FrameStore s;
             for (int f = 0; f < 501; ++f) s.frame(f) = labelled(f + 500), s.setDurationMs(f, full.durationMs(f + 500));
             return s;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The act works on a copy, as the cases stay constant and the message still needs the
        // expected store.
        FrameStore s = c.before;
        EXPECT_EQ(c.act(s), c.done);
        EXPECT_TRUE(s == c.after) << "got      " << describe(s) << "\nexpected " << describe(c.after);
    }
    FrameStore s;
    // These functions take a range as it is and throw when it is backwards or reaches past frame
    // 1000. Putting the ends in order is left to rangeBetween and to the document's methods, which
    // do accept a backwards range.
    EXPECT_THROW(deleteFrames(s, {3, 2}), std::out_of_range);
    EXPECT_THROW(animation::copiedFrames(s, {0, 1001}), std::out_of_range);
}

// Paste, duplicate and delete of a range through the document: each one
// step that undo takes back exactly (frames, durations and the frame being
// edited) and redo puts again; a refused one changes nothing and is no step.
TEST(FrameRanges, PasteDuplicateAndDeleteAreOneStepEach) {
    const FrameStore abcd = storeOf({{0, 0}, {1, 250}, {2, 0}, {3, 40}});
    const animation::FrameRun bc = animation::copiedFrames(abcd, {1, 2});
    const animation::FrameRun d = animation::copiedFrames(abcd, {3, 3});
    const FrameStore full = counted(1001);
    // The document inserts after the frame being edited, or after the range for a duplicate, and
    // ends on the last new frame: pasting two frames at frame 3 puts them at 4 and 5 and ends on
    // 5. A deletion ends on the first index of the range, even if the frame there is now empty,
    // and a refusal leaves the edited frame where it was.
    struct Case {
        const char* name;
        FrameStore before;
        int editFrame;
        std::function<bool(AnimationDocument&)> act;
        bool done;
        FrameStore after;
        int editAfter;  // where the frame being edited ends, so that Пуск plays the new frames
    };
    const Case cases[] = {
        {"paste 1 … 2 after frame 3", abcd, 3, [&](AnimationDocument& doc) { return doc.insertRun(bc, "Paste"); }, true,
         storeOf({{0, 0}, {1, 250}, {2, 0}, {3, 40}, {1, 250}, {2, 0}}), 5},
        {"paste after frame 0", abcd, 0, [&](AnimationDocument& doc) { return doc.insertRun(d, "Paste"); }, true,
         storeOf({{0, 0}, {3, 40}, {1, 250}, {2, 0}, {3, 40}}), 1},
        {"paste beyond the frames drawn", abcd, 6, [&](AnimationDocument& doc) { return doc.insertRun(bc, "Paste"); },
         true, storeOf({{0, 0}, {1, 250}, {2, 0}, {3, 40}, {-1, 0}, {-1, 0}, {-1, 0}, {1, 250}, {2, 0}}), 8},
        {"paste with nothing copied", abcd, 1, [&](AnimationDocument& doc) { return doc.insertRun({}, "Paste"); },
         false, abcd, 1},
        {"paste at frame 1000", abcd, 1000, [&](AnimationDocument& doc) { return doc.insertRun(d, "Paste"); }, false,
         abcd, 1000},
        {"paste into a full store", full, 5, [&](AnimationDocument& doc) { return doc.insertRun(d, "Paste"); }, false,
         full, 5},
        {"duplicate 1 … 2", abcd, 2,
         [](AnimationDocument& doc) {
             return doc.duplicateFrames({1, 2});
         },
         true, storeOf({{0, 0}, {1, 250}, {2, 0}, {1, 250}, {2, 0}, {3, 40}}), 4},
        {"duplicate frame 0 alone", abcd, 0,
         [](AnimationDocument& doc) {
             return doc.duplicateFrames({0, 0});
         },
         true, storeOf({{0, 0}, {0, 0}, {1, 250}, {2, 0}, {3, 40}}), 1},
        {"duplicate the last 5 of 996 frames: the copy ends at frame 1000", counted(996), 991,
         [](AnimationDocument& doc) {
             return doc.duplicateFrames({991, 995});
         },
         true,
         [] {
             FrameStore s = counted(996);
             // The copies of 991 … 995 go to 996 … 1000 and just fit. One frame more in the range,
             // 990 … 995, would need 996 … 1001, which is why the next case is refused.
             for (int i = 0; i < 5; ++i)
                 s.frame(996 + i) = s.frame(991 + i), s.setDurationMs(996 + i, s.durationMs(991 + i));
             return s;
         }(),
         1000},
        {"duplicate the last 6 of 996 frames: one frame too many", counted(996), 995,
         [](AnimationDocument& doc) {
             return doc.duplicateFrames({990, 995});
         },
         false, counted(996), 995},
        {"duplicate frame 1000", full, 1000,
         [](AnimationDocument& doc) {
             return doc.duplicateFrames({1000, 1000});
         },
         false, full, 1000},
        {"delete 1 … 2 while editing 2", abcd, 2,
         [](AnimationDocument& doc) {
             doc.deleteFrames({2, 1});
             return true;
         },
         true, storeOf({{0, 0}, {3, 40}}), 1},
        {"delete frame 0 alone", abcd, 0,
         [](AnimationDocument& doc) {
             doc.deleteFrame();
             return true;
         },
         true, storeOf({{1, 250}, {2, 0}, {3, 40}}), 0},
        {"delete 998 … 1000 of a full store", full, 1000,
         [](AnimationDocument& doc) {
             doc.deleteFrames({998, 1000});
             return true;
         },
         true, counted(998), 998},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationState state;
        AnimationDocument doc(state);
        // The store is filled directly, without the document, so the stack is still empty and the
        // count after the act is the number of steps the act made.
        state.store() = c.before;
        state.setEditFrame(c.editFrame);
        EXPECT_EQ(c.act(doc), c.done);
        EXPECT_TRUE(state.store() == c.after)
            << "got      " << describe(state.store()) << "\nexpected " << describe(c.after);
        EXPECT_EQ(state.editFrame(), c.editAfter);
        EXPECT_EQ(doc.undoStack().count(), c.done ? 1 : 0);
        // A refused act left nothing to undo; the checks above have already shown the store and
        // the edited frame unchanged.
        if (!c.done) continue;
        doc.undo();
        EXPECT_TRUE(state.store() == c.before) << "undone: " << describe(state.store());
        EXPECT_EQ(state.editFrame(), c.editFrame);
        doc.redo();
        EXPECT_TRUE(state.store() == c.after) << "redone: " << describe(state.store());
        EXPECT_EQ(state.editFrame(), c.editAfter);
    }
}

// Inserted frames (a paste, a text) are undone frame by frame, so a period
// chosen after them stays when they are undone.
TEST(FrameRanges, UndoingInsertedFramesKeepsThePeriodChosenSince) {
    AnimationState state;
    AnimationDocument doc(state);
    // This first step gives undo something to stop at: after the text is undone, frame 0 is the
    // last used one and the next step offered is the cell again.
    doc.toggleCell(3);
    ASSERT_TRUE(doc.insertFrames({labelled(1), labelled(2)}, "Text"));
    // Choosing a period adds no step, so the undo that follows takes back the text and not the
    // period. An undo that restored a whole snapshot from before the text would bring the old
    // period back with it.
    doc.setPeriodMs(400);
    doc.undo();
    EXPECT_EQ(state.periodMs(), 400);
    EXPECT_EQ(state.store().lastUsedFrame(), 0);
    EXPECT_EQ(doc.undoStack().undoText(), "Cell");
}

namespace {

// The store with `change` made to frames first … last and nothing else.
FrameStore changedIn(FrameStore s, int first, int last,
                     const std::function<FrameStore::Frame(const FrameStore::Frame&)>& change) {
    // The store comes by value, so the caller's stays as it was and can serve for the next case.
    // Each frame is computed from its own old picture, which is what the document must do as well;
    // durations are not touched.
    for (int f = first; f <= last; ++f) s.frame(f) = change(s.frame(f));
    return s;
}

}  // namespace

// The frame operations of the context menu on frames 1 … 3 of five, through
// the document: each frame of the range changed as the operation changes it
// alone (so no frame gets another's picture), the frames around it and every
// duration untouched, the frame being edited where it was; one step that
// undo takes back exactly and redo makes again. Without a range, on the frame
// being edited alone, as before ranges came.
TEST(FrameRanges, FrameOperationsOnARangeChangeEachFrameInOneStep) {
    auto k = [](int c, int r) { return 7 * c + r; };
    auto column = [](int c) {
        FrameStore::Frame f{};
        for (int r = 0; r < 7; ++r) f[std::size_t(7 * c + r)] = true;
        return f;
    };
    auto columnsUpTo = [](int last) {
        FrameStore::Frame f{};
        for (int c = 0; c <= last; ++c)
            for (int r = 0; r < 7; ++r) f[std::size_t(7 * c + r)] = true;
        return f;
    };
    // Frames 1 and 2: a wall down column 2 and column 4, cell (0, 3) left of
    // it dark; frame 3: cell (0, 3) lit, with two more cells apart from it.
    FrameStore five;
    // The three frames of the range differ, and so do the two around it. An operation that reused
    // one frame's result for the next, or ran one frame too far at either end, would give a
    // different store. Durations lie inside the range and after it.
    five.frame(0) = pattern(0);
    five.frame(1) = column(2);
    five.frame(2) = column(4);
    five.frame(3) = cells({{0, 3}, {0, 4}, {6, 6}});
    five.frame(4) = pattern(4);
    five.setDurationMs(1, 250);
    five.setDurationMs(3, 40);
    five.setDurationMs(4, 700);
    const animation::FrameRange middle{1, 3};
    using Doc = AnimationDocument;
    // `step` is the text the undo step shows: in the plural for a range of several frames, in the
    // singular for one frame, whether it came as a range such as {4, 4} or as the edited frame.
    struct Case {
        const char* name;
        std::function<void(Doc&)> act;
        FrameStore after;
        const char* step;
    };
    const Case cases[] = {
        {"clear", [&](Doc& d) { d.clearFrames(middle); },
         changedIn(five, 1, 3, [](const FrameStore::Frame&) { return FrameStore::Frame{}; }), "Clear frames"},
        {"invert", [&](Doc& d) { d.invertFrames(middle); }, changedIn(five, 1, 3, animation::inverted),
         "Invert frames"},
        {"shift up", [&](Doc& d) { d.shiftFrames(middle, Shift::Up); },
         changedIn(five, 1, 3, [](const FrameStore::Frame& f) { return animation::shifted(f, Shift::Up); }),
         "Shift frames"},
        {"shift down", [&](Doc& d) { d.shiftFrames(middle, Shift::Down); },
         changedIn(five, 1, 3, [](const FrameStore::Frame& f) { return animation::shifted(f, Shift::Down); }),
         "Shift frames"},
        {"shift left, the walls by hand", [&](Doc& d) { d.shiftFrames(middle, Shift::Left); },
         [&] {
             FrameStore s = five;
             // Written by hand, not through animation::shifted, so the case does not lean on the
             // function that may do the work. Column 2 moves to 1 and column 4 to 3, while the
             // cells of column 0 wrap round to column 6.
             s.frame(1) = column(1), s.frame(2) = column(3), s.frame(3) = cells({{6, 3}, {6, 4}, {5, 6}});
             return s;
         }(),
         "Shift frames"},
        {"shift right", [&](Doc& d) { d.shiftFrames(middle, Shift::Right); },
         changedIn(five, 1, 3, [](const FrameStore::Frame& f) { return animation::shifted(f, Shift::Right); }),
         "Shift frames"},
        {"mirror, by hand", [&](Doc& d) { d.mirrorFrames(middle); },
         [&] {
             FrameStore s = five;
             // A mirror takes column c to 6 - c: the walls at 2 and 4 change places, and (6, 6)
             // goes to (0, 6). As each wall lands where the other frame had its own, swapped
             // pictures would be easy to miss without frame 3.
             s.frame(1) = column(4), s.frame(2) = column(2), s.frame(3) = cells({{6, 3}, {6, 4}, {0, 6}});
             return s;
         }(),
         "Mirror frames"},
        {"rotate", [&](Doc& d) { d.rotateFrames(middle); }, changedIn(five, 1, 3, animation::rotated), "Rotate frames"},
        {"flip", [&](Doc& d) { d.flipFrames(middle); }, changedIn(five, 1, 3, animation::flipped), "Flip frames"},
        {"a range given backwards",
         [&](Doc& d) {
             d.invertFrames({3, 1});
         },
         changedIn(five, 1, 3, animation::inverted), "Invert frames"},
        // Each frame's own region of cell (0, 3); frame 3's is lit already.
        {"fill lit from cell (0, 3)", [&](Doc& d) { d.fillFrames(middle, k(0, 3), true); },
         [&] {
             FrameStore s = five;
             // The fill stops at the wall, which is lit already: in frame 1 it lights columns 0
             // and 1, and with the wall that makes 0 … 2; in frame 2 it makes 0 … 4. Using one
             // frame's region for the whole range would give both the same width.
             s.frame(1) = columnsUpTo(2), s.frame(2) = columnsUpTo(4);
             return s;
         }(),
         "Fill frames"},
        {"fill dark from cell (0, 3): only frame 3's two cells go",
         [&](Doc& d) { d.fillFrames(middle, k(0, 3), false); },
         [&] {
             FrameStore s = five;
             // In frames 1 and 2 the starting cell is dark already, so nothing changes there. In
             // frame 3 the region is (0, 3) and (0, 4); (6, 6) is lit but does not touch them and
             // stays.
             s.frame(3) = cells({{6, 6}});
             return s;
         }(),
         "Fill frames"},
        {"every frame of the store",
         [&](Doc& d) {
             d.invertFrames({0, 1000});
         },
         changedIn(five, 0, 1000, animation::inverted), "Invert frames"},
        {"a range of one frame, not the one being edited",
         [&](Doc& d) {
             d.mirrorFrames({4, 4});
         },
         changedIn(five, 4, 4, animation::mirrored), "Mirror frame"},
        {"no range: the frame being edited alone", [&](Doc& d) { d.rotateFrame(); },
         changedIn(five, 2, 2, animation::rotated), "Rotate frame"},
        {"no range: shift", [&](Doc& d) { d.shiftFrame(Shift::Left); },
         changedIn(five, 2, 2, [](const FrameStore::Frame& f) { return animation::shifted(f, Shift::Left); }),
         "Shift frame"},
        {"no range: clear", [&](Doc& d) { d.clearFrame(); },
         changedIn(five, 2, 2, [](const FrameStore::Frame&) { return FrameStore::Frame{}; }), "Clear frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationState state;
        AnimationDocument doc(state);
        state.store() = five;
        // Frame 2 is inside the range but not its first frame, so an operation that moved the
        // edited frame to the start of the range would be noticed.
        state.setEditFrame(2);
        c.act(doc);
        EXPECT_TRUE(state.store() == c.after);
        // The whole stores were compared above; this repeats it for the five drawn frames so that
        // a failure names the frame and prints its cells.
        for (int f = 0; f < 5; ++f) EXPECT_EQ(state.frame(f), c.after.frame(f)) << "frame " << f;
        for (int f = 0; f <= FrameStore::kLastFrame; ++f)
            ASSERT_EQ(state.store().durationMs(f), five.durationMs(f)) << "the duration of frame " << f;
        EXPECT_EQ(state.editFrame(), 2);
        EXPECT_EQ(doc.undoStack().undoText().toStdString(), c.step);
        ASSERT_EQ(doc.undoStack().count(), 1) << "one step for every frame of the range";
        state.setEditFrame(0);  // moved since: undo and redo go back to frame 2
        doc.undo();
        EXPECT_TRUE(state.store() == five) << "undone";
        EXPECT_EQ(state.editFrame(), 2);
        doc.redo();
        EXPECT_TRUE(state.store() == c.after) << "redone";
        EXPECT_EQ(state.editFrame(), 2);
    }

    // A range turned twice, a step each: one undo leaves it turned once.
    AnimationState state;
    // Both turns must stay separate steps although they have the same range and the same text.
    // Were they merged into one, the single undo below would take the range back to where it
    // began.
    AnimationDocument doc(state);
    state.store() = five;
    doc.rotateFrames(middle);
    doc.rotateFrames(middle);
    EXPECT_TRUE(state.store() == changedIn(five, 1, 3, [](const FrameStore::Frame& f) {
                    return animation::rotated(animation::rotated(f));
                }));
    EXPECT_EQ(doc.undoStack().count(), 2);
    doc.undo();
    EXPECT_TRUE(state.store() == changedIn(five, 1, 3, animation::rotated));
    // Cells run from 0 to 48, so 49 is refused with an exception. The count still includes the
    // undone second turn, which is why it is 2 and not 1 here.
    EXPECT_THROW(doc.fillFrames(middle, 49, true), std::out_of_range);
    EXPECT_EQ(doc.undoStack().count(), 2);
}
