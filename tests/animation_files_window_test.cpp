// Vudi's file commands, undo, frame operations and recovery through its
// window, with the dialogs answered by the test and the clock virtual.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>

#include "animation/animation_export.h"
#include "animation/animation_file.h"
#include "animation/image_import.h"
#include "animation/text_frames.h"
#include "animation/vudi_network.h"
#include "animation_fixture.h"
#include "animation_scripted_dialogs.h"
#include "gif_writer.h"
#include "special_files.h"

using animation::Animation;
using animation::RestoreAnswer;
using testing_support::ScriptedDialogs;
using testing_support::VudiOnVirtualLine;

namespace {

// Lets times be written as 200 * ms where the clock counts in nanoseconds.
constexpr platform::Nanos ms = platform::kMillisecond;

// A window on the virtual line with scripted dialogs and, when asked, a
// recovery folder.
struct Vudi {
    // Dialogs can be passed in ready scripted for questions that come soon after the window opens.
    // Otherwise the window gets a new script, which is reached through the dialogs member.
    explicit Vudi(const QString& recoveryFolder = QString(), std::shared_ptr<ScriptedDialogs> d = nullptr)
        : dialogs(d ? d : std::make_shared<ScriptedDialogs>()), v(setup(recoveryFolder, dialogs)) {}
    // Static, so that a test can take this setup, add to it (a file opened at start, no panel) and
    // build the window itself.
    static animation::VudiSetup setup(const QString& folder, std::shared_ptr<ScriptedDialogs> dialogs) {
        animation::VudiSetup s;
        s.dialogs = dialogs;
        // An empty name means no recovery, which is why runFor has to look for it first.
        s.recoveryFolder = folder;
        return s;
    }
    animation::VudiWindow& w() { return *v.window; }
    const animation::VudiWindow::Commands& act() { return v.window->commands(); }
    // Runs the virtual clock on by `t` from now; what the recovery copy's
    // writer thread was asked to do by then is done.
    void runFor(platform::Nanos t) {
        // The fixture's clock takes a point in time, not a span, so the span is added to the
        // present.
        v.runUntil(v.now() + t);
        // Virtual time does not move the writer thread, which works in real time. Without this
        // wait a test could look for the copy before it is written.
        if (v.window->recovery()) v.window->recovery()->settle();
    }

    // Declared before v because members are built in this order, and v is made from a setup that
    // already needs the dialogs. The test keeps its share of them to set answers and read what was
    // asked.
    std::shared_ptr<ScriptedDialogs> dialogs;
    VudiOnVirtualLine v;
};

// Frame f of a file drawn as the fixture draws, pattern f + 1 + offset in
// every column, so that the panel's latches name the frame.
Animation fileAnimation(int frames, int offset, int period) {
    // Row r of frame f is lit across all columns when bit r of f + 1 + offset is set. With offset
    // 10, frame 2 has pattern 13, binary 1101, so rows 0, 2 and 3 are lit. Seven rows can show
    // patterns up to 127.
    Animation a;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < 7; ++c)
            for (int r = 0; r < 7; ++r) a.frames.setCell(f, 7 * c + r, ((f + 1 + offset) >> r) & 1);
    // The last frame is the one being edited, so that all the frames are stored and all of them
    // play. There has to be at least one frame, or this would be -1.
    a.editFrame = static_cast<std::int16_t>(frames - 1);
    a.periodMs = period;
    return a;
}

// The name pattern leaves out other files, so a test may save an animation into the same folder
// without its being counted as a copy.
QStringList copiesIn(const QString& folder) { return QDir(folder).entryList({"recovery-*.vudi"}, QDir::Files); }

// Expects exactly one copy and reads it. With none, the test has already failed and an empty
// animation is returned, so the caller can go on and report its own checks.
Animation copyIn(const QString& folder) {
    const QStringList copies = copiesIn(folder);
    EXPECT_EQ(copies.size(), 1) << copies.join(' ').toStdString();
    if (copies.isEmpty()) return {};
    const auto read = animation::readAnimationFile(QDir(folder).filePath(copies.first()));
    EXPECT_TRUE(read.animation) << read.error.toStdString();
    return read.animation.value_or(Animation{});
}

}  // namespace

TEST(VudiFiles, TheCommandsAreInTheContextMenuAndOnKeysAndTheLayoutStays) {
    Vudi vudi;
    EXPECT_EQ(vudi.w().windowTitle(), "Vudi");
    EXPECT_EQ(vudi.w().findChild<QMenuBar*>(), nullptr);
    // With this policy Qt builds the context menu from the window's actions, so the list read
    // below is the menu, in its order.
    EXPECT_EQ(vudi.w().contextMenuPolicy(), Qt::ActionsContextMenu);
    // Text and main key of an action joined in one string, which checks both and their order in a
    // single comparison. Separators carry neither and are left out.
    QStringList texts;
    for (QAction* a : vudi.w().actions())
        if (!a->isSeparator()) texts << a->text() + " " + a->shortcut().toString();
    EXPECT_EQ(texts, QStringList({"Open… Ctrl+O",
                                  "Save Ctrl+S",
                                  "Save As… Ctrl+Shift+S",
                                  "Export… Ctrl+E",
                                  "Undo Ctrl+Z",
                                  "Redo Ctrl+Shift+Z",
                                  "Clear frame Del",
                                  "Invert frame Ctrl+I",
                                  "Shift up Ctrl+Up",
                                  "Shift down Ctrl+Down",
                                  "Shift left Ctrl+Left",
                                  "Shift right Ctrl+Right",
                                  "Mirror Ctrl+M",
                                  "Flip vertical Ctrl+Shift+M",
                                  "Rotate 90° Ctrl+R",
                                  "Fill region Ctrl+F",
                                  "Insert empty frame after Ins",
                                  "Delete frames Ctrl+Del",
                                  "Frame duration… Ctrl+D",
                                  "Text… Ctrl+T",
                                  "Select frames… Ctrl+A",
                                  "Select the frame before too Shift+PgUp",
                                  "Select the next frame too Shift+PgDown",
                                  "Copy frames Ctrl+C",
                                  "Cut frames Ctrl+X",
                                  "Paste frames Ctrl+V",
                                  "Duplicate frames Ctrl+Shift+D"}));
    // shortcut() gives the first key alone, so the second key for redo needs a look of its own.
    EXPECT_EQ(vudi.act().redo->shortcuts(),
              QList<QKeySequence>({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
    EXPECT_FALSE(vudi.act().undo->isEnabled()) << "nothing to undo at start";
}

TEST(VudiFiles, KeysUndoAndRedoWhicheverButtonHasTheFocus) {
    Vudi vudi;
    vudi.w().activateWindow();
    // Qt passes shortcuts like these to an active window, so the keys below would do nothing
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&vudi.w()));
    auto& state = vudi.w().state();
    vudi.v.clickCell(3);
    // Takes the frame along to frame 1, which is why cell 3 is lit there too. It is the second
    // undo step, after the click on the cell.
    vudi.v.click(vudi.v.ui().ComndNowNext);
    vudi.v.ui().ComndPUSK->setFocus();
    // The first undo takes back the step to frame 1, together with the cell it lit there, and goes
    // back to frame 0.
    QTest::keyClick(vudi.v.ui().ComndPUSK, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(state.editFrame(), 0);
    EXPECT_EQ(vudi.v.ui().Label2->text(), "0");
    EXPECT_FALSE(state.frame(1)[3]);
    // The second undo, sent from another button, takes back the click on the cell.
    QTest::keyClick(vudi.v.ui().ComndPrev, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(vudi.v.ui().Shape1->isLit(3));
    // Ctrl+Y and then Ctrl+Shift+Z bring the two steps back in order, one with each of the redo
    // keys.
    QTest::keyClick(vudi.v.ui().ComndNext, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(vudi.v.ui().Shape1->isLit(3));
    QTest::keyClick(vudi.v.ui().ComndNext, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(vudi.v.ui().Label2->text(), "1");
    EXPECT_TRUE(state.frame(1)[3]);
    QTest::keyClick(&vudi.w(), Qt::Key_I, Qt::ControlModifier);
    // Inverting swaps both: the one lit cell goes dark and its neighbour lights up.
    EXPECT_FALSE(vudi.v.ui().Shape1->isLit(3));
    EXPECT_TRUE(vudi.v.ui().Shape1->isLit(4));
    // The focus was on the button that starts playback, and a key meant for a command must not
    // press it.
    EXPECT_FALSE(vudi.w().state().playing()) << "no key started playback";
}

TEST(VudiFiles, FrameOperationsWorkOnTheEditedFrameAndShowIt) {
    Vudi vudi;
    auto& state = vudi.w().state();
    vudi.v.clickCell(0);  // column 0, row 0
    // The one lit cell is followed through three operations. Right moves it from column 0 to 1,
    // cell 7; down moves it to row 1, cell 8; the mirror takes column 1 to column 5, cell 36.
    vudi.act().shiftRight->trigger();
    EXPECT_TRUE(vudi.v.ui().Shape1->isLit(7));
    vudi.act().shiftDown->trigger();
    EXPECT_TRUE(vudi.v.ui().Shape1->isLit(8));
    vudi.act().mirror->trigger();
    EXPECT_TRUE(vudi.v.ui().Shape1->isLit(7 * 5 + 1));
    // The new frame comes after frame 0 and becomes the one being edited.
    vudi.act().insert->trigger();
    EXPECT_EQ(state.editFrame(), 1);
    EXPECT_EQ(vudi.v.ui().Label2->text(), "1");
    EXPECT_EQ(vudi.v.frameOnLamps(), 1);
    vudi.v.click(vudi.v.ui().ComndPrev);
    // Removes frame 0 with its lit cell. The empty frame that was put in before moves down into
    // its place.
    vudi.act().remove->trigger();
    EXPECT_EQ(state.frame(0), animation::FrameStore::Frame{}) << "the empty frame after it moved down";
    // Frame 0 is back with the cell where the mirror had left it.
    vudi.act().undo->trigger();
    EXPECT_TRUE(vudi.v.ui().Shape1->isLit(7 * 5 + 1));
    vudi.act().clear->trigger();
    // The lamps are checked as well as the store, since the window has to redraw after the
    // command.
    for (int k = 0; k < panel::kCells; ++k) EXPECT_FALSE(vudi.v.ui().Shape1->isLit(k)) << k;
    EXPECT_EQ(state.frame(0), animation::FrameStore::Frame{});

    // No room: frame 1000 holds lit cells.
    state.store().setCell(1000, 0, true);
    const int steps = vudi.w().document().undoStack().count();
    vudi.act().insert->trigger();
    ASSERT_EQ(vudi.dialogs->errors.size(), 1);
    EXPECT_TRUE(vudi.dialogs->errors[0].contains("Frame 1000 holds lit cells"))
        << vudi.dialogs->errors[0].toStdString();
    // A refused command must not leave an undo step that does nothing.
    EXPECT_EQ(vudi.w().document().undoStack().count(), steps);
    EXPECT_TRUE(state.frame(1000)[0]);
}

TEST(VudiFiles, SaveAsksForANameTheFirstTimeOnlyAndSaveAsAlways) {
    QTemporaryDir dir;
    Vudi vudi;
    vudi.v.clickCell(5);
    // The answer the save dialog will give, used up by one question.
    vudi.dialogs->fileNames = {dir.filePath("walk")};
    EXPECT_TRUE(vudi.w().save());
    EXPECT_EQ(vudi.dialogs->asked.size(), 1);
    const QString path = dir.filePath("walk.vudi");
    EXPECT_EQ(vudi.w().document().path(), path) << "a name without a suffix gets .vudi";
    EXPECT_FALSE(vudi.w().document().modified());
    ASSERT_TRUE(animation::readAnimationFile(path).animation);
    // The saved file is read back, so this does not rest on what the window says of itself.
    EXPECT_TRUE(animation::readAnimationFile(path).animation->frames.cell(0, 5));

    // A new change, so that there is something to save the second time.
    vudi.v.clickCell(6);
    QTest::keyClick(&vudi.w(), Qt::Key_S, Qt::ControlModifier);
    vudi.w().save();
    EXPECT_EQ(vudi.dialogs->asked.size(), 1) << "saved to the same file without asking";
    EXPECT_TRUE(animation::readAnimationFile(path).animation->frames.cell(0, 6));

    // No scripted name is left, which the dialog reports as a cancel. The document keeps its path.
    EXPECT_FALSE(vudi.w().saveAs()) << "cancelled";
    ASSERT_EQ(vudi.dialogs->asked.size(), 2);
    EXPECT_EQ(vudi.dialogs->asked[1], "save " + path) << "the dialog starts at the file";
    EXPECT_EQ(vudi.w().document().path(), path);
    vudi.dialogs->fileNames = {dir.filePath("copy.vudi")};
    EXPECT_TRUE(vudi.w().saveAs());
    // Saving under another name moves the document there, so a plain save would now go to the
    // copy.
    EXPECT_EQ(vudi.w().document().path(), dir.filePath("copy.vudi"));
}

// A drag over the cells, as the mouse gives it: the cell pressed keeps the
// pointer, and its moves carry the points of the other cells.
void drag(VudiOnVirtualLine& v, const std::vector<int>& path, Qt::KeyboardModifiers modifiers = {}) {
    // Takes the press, the moves and the release, as Qt gives the mouse to the widget pressed
    // until the button is let go. The path has to hold at least one cell.
    QWidget* first = v.ui().Label1[std::size_t(path.front())];
    const QPoint centre = first->rect().center();
    QTest::mousePress(first, Qt::LeftButton, modifiers, centre);
    for (int k : path) {
        const QWidget* cell = v.ui().Label1[std::size_t(k)];
        // The centre of the other cell, seen from the first one, so it lies outside the first
        // cell's own rectangle. mapFrom needs a parent of the first cell, which the cells here
        // have in common.
        const QPoint at = first->mapFrom(cell->parentWidget(), cell->geometry().center());
        // A move made with the button held: no button causes the event, but the left one is down.
        // With no button down it would count as mere hovering.
        QMouseEvent move(QEvent::MouseMove, at, first->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, modifiers);
        // Delivered before the call returns, so the event may live on the stack.
        QApplication::sendEvent(first, &move);
    }
    const QWidget* last = v.ui().Label1[std::size_t(path.back())];
    // Let go over the last cell of the path, which is where a line or a rectangle ends.
    QTest::mouseRelease(first, Qt::LeftButton, modifiers,
                        first->mapFrom(last->parentWidget(), last->geometry().center()));
}

// Strokes paint (or erase, from a lit cell) every cell the drag passes, a
// Shift drag a line and a Ctrl drag a rectangle from the cell pressed to
// the cell released; each is one undo step, and a click is still a toggle.
TEST(VudiFiles, DragsOverTheCellsDrawStrokesLinesAndRectanglesOneUndoEach) {
    // Gives the number of a cell from its column and row, as cells are numbered down the columns:
    // column 2, row 1 is cell 15.
    auto k = [](int c, int r) { return 7 * c + r; };
    // Turns a list of cells into a whole frame, so the comparison also finds cells that are lit
    // and should not be.
    auto frameOf = [](const std::vector<int>& ks) {
        animation::FrameStore::Frame f{};
        for (int cell : ks) f[std::size_t(cell)] = true;
        return f;
    };
    struct Case {
        const char* name;
        std::vector<int> before;  // lit before the drag
        // The cells at which a move is sent. From (0, 3) straight to (6, 3) the five between get
        // no event of their own and still have to be lit. The Shift case passes (3, 6) on its way,
        // and the line goes to (4, 4) all the same.
        std::vector<int> path;
        Qt::KeyboardModifiers modifiers;
        // In the erasing case the first cell, which is lit, decides for the whole stroke: (2, 0)
        // was dark and stays dark instead of being lit.
        std::vector<int> after;
    } cases[] = {
        {"a stroke paints the cells it passes", {}, {k(0, 0), k(1, 0), k(2, 1)}, {}, {k(0, 0), k(1, 0), k(2, 1)}},
        {"a quick stroke skips no cell between",
         {},
         {k(0, 3), k(6, 3)},
         {},
         {k(0, 3), k(1, 3), k(2, 3), k(3, 3), k(4, 3), k(5, 3), k(6, 3)}},
        {"from a lit cell it erases", {k(0, 0), k(1, 0), k(5, 5)}, {k(0, 0), k(1, 0), k(2, 0)}, {}, {k(5, 5)}},
        {"Shift: a straight line to where it ends",
         {},
         {k(0, 0), k(3, 6), k(4, 4)},
         Qt::ShiftModifier,
         {k(0, 0), k(1, 1), k(2, 2), k(3, 3), k(4, 4)}},
        {"Ctrl: a rectangle's outline",
         {},
         {k(1, 1), k(6, 6), k(3, 2)},
         Qt::ControlModifier,
         {k(1, 1), k(2, 1), k(3, 1), k(1, 2), k(2, 2), k(3, 2)}},
        {"back to the first cell: still a stroke, not a click",
         {},
         {k(2, 2), k(3, 2), k(2, 2)},
         {},
         {k(2, 2), k(3, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so no frames or undo steps are left from the one before.
        Vudi vudi;
        for (int cell : c.before) vudi.v.clickCell(cell);
        // The clicks that light the cells beforehand are undo steps too, so the count starts after
        // them.
        const int steps = vudi.w().document().undoStack().count();
        drag(vudi.v, c.path, c.modifiers);
        EXPECT_EQ(vudi.w().state().frame(0), frameOf(c.after));
        // While a drag is going on the lamps may show a line or a rectangle that is not final;
        // after the release they have to agree with the store.
        for (int cell = 0; cell < panel::kCells; ++cell)
            EXPECT_EQ(vudi.v.ui().Shape1->isLit(cell), frameOf(c.after)[std::size_t(cell)]) << "lamp " << cell;
        EXPECT_EQ(vudi.w().document().undoStack().count(), steps + 1) << "one step a stroke";
        vudi.act().undo->trigger();
        // The frame as it was before the drag, with the cells lit by clicks still there.
        EXPECT_EQ(vudi.w().state().frame(0), frameOf(c.before));
    }
    Vudi vudi;
    // Pressed, moved and let go within one cell. Unlike the path that leaves its first cell and
    // comes back, this is a click.
    drag(vudi.v, {k(3, 3)});
    EXPECT_TRUE(vudi.w().state().frame(0)[std::size_t(k(3, 3))]) << "a press and release on one cell toggles it";
    EXPECT_EQ(vudi.w().document().undoStack().count(), 1);
}

// Fill, rotate and flip on the frame being edited, from the menu.
TEST(VudiFiles, FillRotateAndFlipChangeTheFrameBeingEdited) {
    // Column and row to cell number, as in the drag test.
    auto k = [](int c, int r) { return 7 * c + r; };
    Vudi vudi;
    auto& state = vudi.w().state();
    // A wall down column 2; the fill starts under the pointer, left of it.
    for (int r = 0; r < 7; ++r) vudi.v.clickCell(k(2, r));
    QTest::mouseMove(vudi.v.ui().Label1[std::size_t(k(0, 3))]);
    // The fill starts at the cell under the pointer. The enter event is sent straight to the cell
    // so that this does not depend on how the platform treats the mouse moved above.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(vudi.v.ui().Label1[std::size_t(k(0, 3))], &enter);
    // The region left of the wall is columns 0 and 1. With the wall itself, columns 0 to 2 are lit
    // and the right side stays dark.
    vudi.act().fill->trigger();
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < 7; ++r) EXPECT_EQ(state.frame(0)[std::size_t(k(c, r))], c <= 2) << c << " " << r;
    // A quarter turn clockwise: the left edge comes to the top, so the three lit columns become
    // the rows 0 to 2.
    vudi.act().rotate->trigger();
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < 7; ++r) EXPECT_EQ(state.frame(0)[std::size_t(k(c, r))], r <= 2) << c << " " << r;
    // Row r goes to row 6 - r, so rows 0 to 2 become rows 4 to 6.
    vudi.act().flip->trigger();
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < 7; ++r) EXPECT_EQ(state.frame(0)[std::size_t(k(c, r))], r >= 4) << c << " " << r;
    EXPECT_TRUE(vudi.v.ui().Shape1->isLit(k(0, 6)));
    EXPECT_FALSE(vudi.v.ui().Shape1->isLit(k(0, 0)));
    // Takes back flip, rotation and fill. The seven clicks that drew the wall are steps of their
    // own and stay.
    for (int i = 0; i < 3; ++i) vudi.act().undo->trigger();
    for (int r = 0; r < 7; ++r) EXPECT_TRUE(state.frame(0)[std::size_t(k(2, r))]);
    EXPECT_FALSE(state.frame(0)[std::size_t(k(0, 3))]) << "each one undo step";
}

// "Text…" puts the text's frames after the frame being edited, moves there
// so that Пуск plays them, and is one undo step; a text too long for the
// store changes nothing and says so.
TEST(VudiFiles, TextGoesIntoNewFramesAfterTheFrameBeingEdited) {
    Vudi vudi;
    auto& state = vudi.w().state();
    // Leaves the last frame drawn, frame 2, as the one being edited, so one step back gives frame
    // 1 with a frame after it.
    vudi.v.drawFrames(3);                 // frames 0 … 2
    vudi.v.click(vudi.v.ui().ComndPrev);  // editing frame 1
    // A copy of the store, which the later changes do not touch, to compare with after the undo.
    const animation::FrameStore before = state.store();
    // Made from "Hi" while the dialog answers "hi": the check holds because both spellings give
    // the same frames.
    const auto glyphs = animation::textFrames("Hi", animation::TextLayout::CharacterPerFrame);
    vudi.dialogs->textAnswers = {{"hi", animation::TextLayout::CharacterPerFrame}};
    vudi.act().text->trigger();
    // Two characters make frames 2 and 3, and the last of them becomes the one being edited, since
    // playback runs up to that frame.
    EXPECT_EQ(state.editFrame(), 3);
    EXPECT_EQ(vudi.v.ui().Label2->text(), "3");
    EXPECT_EQ(state.frame(2), glyphs[0]);
    EXPECT_EQ(state.frame(3), glyphs[1]);
    EXPECT_EQ(state.frame(4), before.frame(2)) << "the later frames moved up";
    // The frame the text was put after is unchanged.
    EXPECT_EQ(state.frame(1), before.frame(1));
    vudi.act().undo->trigger();
    EXPECT_EQ(state.store(), before);

    // Scrolling this many wide letters takes more frames than the store has left.
    vudi.dialogs->textAnswers = {{QString(200, 'W'), animation::TextLayout::Scroll}};
    vudi.act().text->trigger();
    ASSERT_EQ(vudi.dialogs->errors.size(), 1);
    EXPECT_TRUE(vudi.dialogs->errors[0].contains("Nothing was changed")) << vudi.dialogs->errors[0].toStdString();
    // Nothing is put in, not even the part of the text that would have fitted.
    EXPECT_EQ(state.store(), before);
}

// The export dialog offers a name with the suffix of the type it offers
// (the type chosen last); the type chosen decides the format, and a name
// typed without a suffix gets the type's.
TEST(VudiFiles, TheExportDialogsFileTypeSetsTheSuffix) {
    QTemporaryDir dir;
    Vudi vudi;
    vudi.v.clickCell(0);
    struct Case {
        animation::ExportFormat chosen;
        const char* typed;
        // A known suffix in the typed name wins over the type chosen: "named.h" with the GIF type
        // is written as a header. In "wave.v2" the part after the dot is no known suffix, so .vudi
        // is added to the whole name.
        const char* written;
        const char* startsWith;  // the file's first bytes
    } cases[] = {
        {animation::ExportFormat::Header, "wave", "wave.h", "/*"},
        {animation::ExportFormat::Gif, "wave", "wave.gif", "GIF89a"},
        {animation::ExportFormat::Cells, "cells", "cells.png", "\x89PNG"},
        {animation::ExportFormat::LampGrid, "lamps.png", "lamps.png", "\x89PNG"},
        {animation::ExportFormat::Gif, "named.h", "named.h", "/*"},
        {animation::ExportFormat::AnimationFile, "wave.v2", "wave.v2.vudi", "{"},
    };
    // What the dialog should offer before anything has been exported. The cases share one window,
    // so each one's choice is expected in the next question.
    animation::ExportFormat offered = animation::ExportFormat::Gif;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared so that a single question is left to look at for each case.
        vudi.dialogs->asked.clear();
        vudi.dialogs->fileNames = {dir.filePath(c.typed)};
        vudi.dialogs->exportTypes = {c.chosen};
        vudi.w().exportWithDialog();
        ASSERT_EQ(vudi.dialogs->asked.size(), 1);
        EXPECT_TRUE(vudi.dialogs->asked[0].endsWith("animation." + animation::suffixOf(offered)))
            << vudi.dialogs->asked[0].toStdString();
        // The type chosen counts, even in the case where the typed suffix decided on another
        // format.
        offered = c.chosen;
        QFile written(dir.filePath(c.written));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readAll().startsWith(c.startsWith));
    }
    EXPECT_TRUE(vudi.dialogs->errors.isEmpty()) << vudi.dialogs->errors.join('\n').toStdString();
    // The picture is read again by the importer. It has one pixel a cell, so it gives the drawn
    // frame back exactly.
    const auto cells = animation::openAnimationFile(dir.filePath("cells.png"), 100);
    ASSERT_TRUE(cells.animation);
    EXPECT_EQ(cells.animation->frames, vudi.w().state().store()) << "the picture of one pixel a cell";
}

// A byte export from the window asks its options after the name: the file
// holds what the command line's export gives with the options chosen, and
// its comment says them. Four frames edited at frame 1: the frames that play
// are two of them.
TEST(VudiFiles, AByteExportFromTheWindowWritesTheOptionsChosenInItsDialog) {
    using animation::BitOrder;
    using animation::ByteLayout;
    using animation::ExportFormat;
    using animation::ExportFrames;
    QTemporaryDir dir;
    // Four frames with the patterns 4 to 7, so none is empty and the number of frames written
    // shows in the bytes.
    Animation drawn = fileAnimation(4, 3, 100);
    // Frames 0 and 1 play while 0 to 3 are stored. With the last frame being edited, the two
    // choices would give the same file.
    drawn.editFrame = 1;
    const QString file = dir.filePath("drawn.vudi");
    ASSERT_FALSE(animation::saveAnimationFile(file, drawn));
    Vudi vudi;
    ASSERT_TRUE(vudi.w().openFile(file));
    // The expected bytes are made from what the window holds, after the checks that it holds what
    // was in the file.
    const Animation shown = vudi.w().state().snapshot();
    ASSERT_EQ(shown.frames, drawn.frames);
    ASSERT_EQ(shown.editFrame, 1);
    struct Case {
        ExportFormat format;
        const char* name;
        // Given in the order of the struct: frames, layout, bit order, invert. The empty braces
        // stand for the defaults.
        animation::ExportOptions chosen;
        // The flag --invert shows up just where inversion was chosen; the other three options are
        // named in every line.
        const char* optionsLine;
    } cases[] = {
        {ExportFormat::Header, "defaults.h", {}, "Options: --layout columns --bit-order lsb --frames stored"},
        {ExportFormat::Header,
         "playing.h",
         {ExportFrames::Playing, ByteLayout::Columns, BitOrder::Lsb, false},
         "Options: --layout columns --bit-order lsb --frames playing"},
        {ExportFormat::Header,
         "rows.h",
         {ExportFrames::Stored, ByteLayout::Rows, BitOrder::Msb, true},
         "Options: --layout rows --bit-order msb --invert --frames stored"},
        {ExportFormat::Json,
         "rows.json",
         {ExportFrames::Playing, ByteLayout::Rows, BitOrder::Lsb, false},
         "Options: --layout rows --bit-order lsb --frames playing"},
        {ExportFormat::Json,
         "inverted.json",
         {ExportFrames::Stored, ByteLayout::Columns, BitOrder::Msb, true},
         "Options: --layout columns --bit-order msb --invert --frames stored"},
        {ExportFormat::Python,
         "msb.py",
         {ExportFrames::Stored, ByteLayout::Columns, BitOrder::Msb, false},
         "Options: --layout columns --bit-order msb --frames stored"},
        {ExportFormat::Python,
         "all.py",
         {ExportFrames::Playing, ByteLayout::Rows, BitOrder::Msb, true},
         "Options: --layout rows --bit-order msb --invert --frames playing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vudi.dialogs->fileNames = {dir.filePath(c.name)};
        vudi.dialogs->exportTypes = {c.format};
        vudi.dialogs->exportOptionAnswers = {c.chosen};
        // The last frame that plays, as told to the options dialog. Emptied before each export, so
        // the check below also counts the questions.
        vudi.dialogs->playingToOffered.clear();
        vudi.w().exportWithDialog();
        ASSERT_EQ(vudi.dialogs->playingToOffered, std::vector<int>{1}) << "asked once, naming frame 1";
        // The name without its suffix, which the header and the Python module take for their own
        // names. JSON has no use for one.
        const QString base = QFileInfo(c.name).completeBaseName();
        const QByteArray expected = c.format == ExportFormat::Header ? animation::exportHeader(shown, base, c.chosen)
                                    : c.format == ExportFormat::Json ? animation::exportJson(shown, c.chosen)
                                                                     : animation::exportPython(shown, base, c.chosen);
        QFile written(dir.filePath(c.name));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        // Byte for byte what the export functions give, so the window may not change the options
        // on the way.
        EXPECT_EQ(bytes, expected);
        EXPECT_TRUE(bytes.contains(c.optionsLine)) << bytes.left(800).toStdString();
    }
    EXPECT_TRUE(vudi.dialogs->errors.isEmpty()) << vudi.dialogs->errors.join('\n').toStdString();
}

// The options offered are the ones chosen last (at first the command line's
// defaults), also across formats; Cancel writes nothing and keeps them; the
// pictures and the animation file ask none.
TEST(VudiFiles, TheByteExportsOptionsOfferWhatWasChosenLastAndCancelWritesNothing) {
    using animation::ExportFormat;
    QTemporaryDir dir;
    Vudi vudi;
    vudi.v.clickCell(3);
    auto& d = *vudi.dialogs;
    animation::ExportOptions chosen;
    chosen.frames = animation::ExportFrames::Playing;
    chosen.layout = animation::ByteLayout::Rows;
    chosen.invert = true;
    // Runs one export with its three answers: name, type and options. An answer of nullopt stands
    // for Cancel in the options dialog.
    auto exportAs = [&](ExportFormat format, const char* name, std::optional<animation::ExportOptions> answer) {
        d.fileNames = {dir.filePath(name)};
        d.exportTypes = {format};
        d.exportOptionAnswers = {answer};
        vudi.w().exportWithDialog();
        // A format that asks no options leaves its answer unused. Left in place, it would be taken
        // by a later export.
        d.exportOptionAnswers.clear();
    };
    exportAs(ExportFormat::Header, "first.h", chosen);
    exportAs(ExportFormat::Json, "cancelled.json", std::nullopt);
    exportAs(ExportFormat::Python, "second.py", chosen);
    // Three questions for three exports, the cancelled one included.
    ASSERT_EQ(d.exportOptionsOffered.size(), 3u);
    EXPECT_EQ(d.exportOptionsOffered[0], animation::ExportOptions{}) << "at first the command line's defaults";
    // The choice made for a C header is offered again for JSON.
    EXPECT_EQ(d.exportOptionsOffered[1], chosen) << "then what was chosen";
    EXPECT_EQ(d.exportOptionsOffered[2], chosen) << "Cancel keeps what was chosen";
    EXPECT_TRUE(QFile::exists(dir.filePath("first.h")));
    EXPECT_FALSE(QFile::exists(dir.filePath("cancelled.json"))) << "Cancel writes nothing";
    EXPECT_TRUE(QFile::exists(dir.filePath("second.py")));
    // The formats that take no byte options. They are run after the others, when a choice is
    // already remembered.
    for (const auto& [format, name] :
         std::vector<std::pair<ExportFormat, const char*>>{{ExportFormat::Gif, "a.gif"},
                                                           {ExportFormat::LampGrid, "lamps.png"},
                                                           {ExportFormat::Cells, "cells.png"},
                                                           {ExportFormat::AnimationFile, "a.vudi"}}) {
        SCOPED_TRACE(name);
        // Were the options asked here, the answer would be Cancel and no file would be written.
        // That the file exists thus shows that there was no question.
        exportAs(format, name, std::nullopt);
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << "written without a question";
    }
    EXPECT_EQ(d.exportOptionsOffered.size(), 3u) << "no options asked for a picture or an animation file";
    EXPECT_TRUE(d.errors.isEmpty()) << d.errors.join('\n').toStdString();
}

TEST(VudiFiles, OpeningReplacesFramesFrameNumberAndPeriodAndStopsPlaybackFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath("file.vudi");
    // Three frames with the patterns 11, 12 and 13, a period of 200 ms and frame 2 being edited:
    // all unlike what the window holds before.
    const Animation file = fileAnimation(3, 10, 200);
    ASSERT_FALSE(animation::saveAnimationFile(path, file));
    Vudi vudi;
    auto& v = vudi.v;
    // What the network says of playback follows it, whatever stops it.
    app::NetworkBinding network = animation::vudiNetwork(vudi.w());
    // The playback states in the order in which they were reported, kept by the callback below.
    std::vector<QString> told;
    network.watchState([&](const QJsonObject& state) { told.push_back(state.value("play").toString()); });
    v.drawFrames(2);
    // Playback starts when the run reaches time 0, and the file is opened 200 ms into it.
    v.at(0, [&] { v.click(v.ui().ComndPUSK); });
    vudi.dialogs->fileNames = {path};
    v.at(200 * ms, [&] { vudi.w().openWithDialog(); });
    v.runUntil(400 * ms);
    // The whole animation is compared: frames, frame number and period.
    EXPECT_EQ(vudi.w().state().snapshot(), file);
    EXPECT_EQ(v.ui().ComndPUSK->text(), "Пуск");
    // OFF from before, ON when playback starts, and OFF when opening the file stops it.
    EXPECT_EQ(told, (std::vector<QString>{"OFF", "ON", "OFF"}));
    EXPECT_FALSE(v.window->timer1().isActive());
    // The timer stands still but already has the new period, as the next start will use it.
    EXPECT_EQ(v.window->timer1().interval(), 200);
    EXPECT_EQ(v.ui().Combo1->currentText(), "200");
    EXPECT_EQ(v.ui().Label2->text(), "2");
    EXPECT_EQ(v.frameOnLamps(), 2);
    EXPECT_EQ(vudi.w().document().path(), path);
    // The frames equal their file, so there is nothing unsaved.
    EXPECT_FALSE(vudi.w().document().modified());
    // The scan goes on, now with frame 0 of the file.
    const auto shown = v.panelFrames(201 * ms);
    ASSERT_FALSE(shown.empty());
    // The fixture's label for a pattern is one less than the pattern, so frame 0 of the file with
    // pattern 11 reads as 10.
    EXPECT_EQ(shown.back().frame, 10);

    // Opening is one step back.
    vudi.act().undo->trigger();
    // One undo brings back the frames, the period, the frame number and the missing path together.
    EXPECT_EQ(vudi.w().state().periodMs(), 100);
    EXPECT_EQ(v.window->timer1().interval(), 100);
    EXPECT_EQ(v.ui().Label2->text(), "1");
    EXPECT_EQ(vudi.w().document().path(), "");
    EXPECT_EQ(v.frameOnLamps(), 1);
}

// Unsaved frames are not left without a question: refused, they stay as
// they are (and keep their recovery copy); saved frames are not asked about.
TEST(VudiFiles, OpeningInPlaceOfUnsavedFramesAsksFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath("file.vudi");
    const Animation file = fileAnimation(3, 10, 200);
    ASSERT_FALSE(animation::saveAnimationFile(path, file));
    Vudi vudi;
    auto& v = vudi.v;
    v.drawFrames(2);
    // What the window has to go on showing after the question is refused.
    const Animation drawn = vudi.w().state().snapshot();
    ASSERT_TRUE(vudi.w().document().modified());

    // The answer is no, so openFile gives false, and neither the frames nor their unsaved state
    // change.
    vudi.dialogs->replaceAnswers = {false};
    EXPECT_FALSE(vudi.w().openFile(path));
    ASSERT_EQ(vudi.dialogs->replaceQuestions.size(), 1);
    // The question names the file that would take the place of the frames.
    EXPECT_TRUE(vudi.dialogs->replaceQuestions[0].contains("file.vudi"));
    EXPECT_EQ(vudi.w().state().snapshot(), drawn);
    EXPECT_TRUE(vudi.w().document().modified());

    vudi.dialogs->replaceAnswers = {true};
    EXPECT_TRUE(vudi.w().openFile(path));
    EXPECT_EQ(vudi.w().state().snapshot(), file);

    // The frames now match their file: opening again asks nothing.
    EXPECT_TRUE(vudi.w().openFile(path));
    // Still the two questions from before.
    EXPECT_EQ(vudi.dialogs->replaceQuestions.size(), 2);
}

TEST(VudiFiles, ABadFileSaysWhatIsWrongAndChangesNothing) {
    QTemporaryDir dir;
    QFile bad(dir.filePath("bad.vudi"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The text has two faults: a frame that is not hex, and a missing closing brace. The second
    // makes it no JSON at all, which is found first and reported with its place.
    bad.write("{\"format\": \"vudi-animation\", \"version\": 1, \"frames\": [\"zz\"]");
    // Closed so that the text is on disk before the window reads it.
    bad.close();
    Vudi vudi;
    auto& v = vudi.v;
    v.drawFrames(2);
    v.at(0, [&] { v.click(v.ui().ComndPUSK); });
    // Two answers for two openings: a file that is there but broken, and one that does not exist.
    vudi.dialogs->fileNames = {bad.fileName(), dir.filePath("missing.vudi")};
    // Both are opened while playback runs, since a file that cannot be used must not stop it.
    v.at(100 * ms, [&] {
        vudi.w().openWithDialog();
        vudi.w().openWithDialog();
    });
    const Animation before = vudi.w().state().snapshot();
    const int steps = vudi.w().document().undoStack().count();
    v.runUntil(300 * ms);
    ASSERT_EQ(vudi.dialogs->errors.size(), 2);
    EXPECT_TRUE(vudi.dialogs->errors[0].startsWith(bad.fileName() + ": not JSON"))
        << vudi.dialogs->errors[0].toStdString();
    EXPECT_TRUE(vudi.dialogs->errors[0].contains("line 1, column"));
    EXPECT_TRUE(vudi.dialogs->errors[1].contains("missing.vudi: no such file"));
    // Just the frames are compared, as 300 ms of playback lie between the two snapshots.
    EXPECT_EQ(vudi.w().state().snapshot().frames, before.frames);
    EXPECT_TRUE(vudi.w().state().playing()) << "playback goes on";
    // A refused file leaves no undo step.
    EXPECT_EQ(vudi.w().document().undoStack().count(), steps);
}

TEST(VudiFiles, AFifoASocketOrADeviceOpenedOrDroppedIsRefusedByWhatItIs) {
    // Opening a FIFO nobody writes to would hold the window for good.
    QTemporaryDir dir;
    // One suffix leads to the animation reader and the other to the picture reader, so both have
    // to look at what the file is before they open it.
    for (const QString& suffix : {QString(".vudi"), QString(".png")}) {
        for (const testing_support::SpecialFile& f : testing_support::specialFilesIn(dir.path(), suffix)) {
            SCOPED_TRACE(f.path.toStdString());
            Vudi vudi;
            vudi.v.drawFrames(2);
            const Animation before = vudi.w().state().snapshot();
            vudi.dialogs->fileNames = {f.path};
            vudi.w().openWithDialog();
            // The same file once more, by dropping it. The drag has to enter the window before the
            // drop, as it would with a mouse.
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(f.path)});
            const QPoint at = vudi.v.ui().Label1[10]->geometry().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&vudi.w(), &enter);
            QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&vudi.w(), &drop);
            // One message from the dialog and one from the drop.
            ASSERT_EQ(vudi.dialogs->errors.size(), 2);
            // The message says what the file is, after its path.
            for (const QString& error : vudi.dialogs->errors)
                EXPECT_TRUE(error.startsWith(f.path + ": is a " + f.kind)) << error.toStdString();
            EXPECT_EQ(vudi.w().state().snapshot(), before);
        }
    }
}

TEST(VudiFiles, AGifCutShortOpensWithWhatItHoldsAndSaysSo) {
    // Six images, a column each on a 7 x 7 screen; the file cut inside the fifth.
    QTemporaryDir dir;
    std::vector<testing_support::GifImage> columns;
    // Image c is one column wide and seven rows high, at column c. It is cleared before the next
    // one is drawn, so each frame shows a single column.
    for (int c = 0; c < 6; ++c) columns.push_back({c, 0, 1, 7, 1, DISPOSE_BACKGROUND});
    const QByteArray whole = testing_support::gifBytes(7, 7, columns);
    // A GIF starts with a header of 13 bytes; the palette of 4 colours takes 3 bytes each, so the
    // search for images starts at 25. An image begins with a comma, and the fifth one found is
    // where the fifth image starts.
    qsizetype fifth = 13 + 3 * 4;
    for (int i = 0; i < 5; ++i) fifth = whole.indexOf(',', fifth + 1);
    QFile cut(dir.filePath("cut.gif"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The comma and the image's description take 10 bytes, so two more put the cut inside the
    // image data. The description is whole, but the picture is not.
    cut.write(whole.left(fifth + 12));
    cut.close();
    Vudi vudi;
    vudi.dialogs->fileNames = {cut.fileName()};
    vudi.w().openWithDialog();
    // The message comes although the file opens, since two of the six images are missing.
    ASSERT_EQ(vudi.dialogs->errors.size(), 1);
    EXPECT_TRUE(vudi.dialogs->errors[0].startsWith(cut.fileName() + ": the file ends inside an image"))
        << vudi.dialogs->errors[0].toStdString();
    EXPECT_TRUE(vudi.dialogs->errors[0].contains("the 4 complete images")) << vudi.dialogs->errors[0].toStdString();
    // Frames 0 to 3 come from the four whole images, and the last becomes the one being edited.
    EXPECT_EQ(vudi.w().state().editFrame(), 3);
    // Cell k lies in column k / 7, so frame f has column f lit and no other.
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 49; ++k) EXPECT_EQ(vudi.w().state().frame(f)[std::size_t(k)], k / 7 == f) << f << " " << k;
}

TEST(VudiFiles, AFileDroppedOnTheWindowOpens) {
    QTemporaryDir dir;
    const QString path = dir.filePath("dropped.vudi");
    ASSERT_FALSE(animation::saveAnimationFile(path, fileAnimation(4, 0, 50)));
    Vudi vudi;
    QMimeData mime;
    // Files are dropped as addresses in the file scheme, so the path is given in that form.
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = vudi.v.ui().Label1[10]->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&vudi.w(), &enter);
    // Qt sends a drop to a widget that has accepted the drag. The drop below is sent directly, so
    // without this check a window that turns files away would still pass.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&vudi.w(), &drop);
    // The helper gives the same animation again, which has to match down to the period of 50 ms.
    EXPECT_EQ(vudi.w().state().snapshot(), fileAnimation(4, 0, 50));
    EXPECT_EQ(vudi.w().document().path(), path);
}

TEST(VudiFiles, APictureOpensAsFramesThatSaveDoesNotWriteOver) {
    QTemporaryDir dir;
    // As many pixels as the panel has cells, so the picture needs no scaling and one white pixel
    // is one lit cell.
    QImage picture(7, 7, QImage::Format_RGB32);
    picture.fill(Qt::black);
    picture.setPixelColor(2, 3, Qt::white);
    const QString png = dir.filePath("dot.png");
    ASSERT_TRUE(picture.save(png));
    Vudi vudi;
    ASSERT_TRUE(vudi.w().openFile(png));
    // Pixel x = 2, y = 3 is column 2, row 3, which is cell 17.
    EXPECT_TRUE(vudi.w().state().frame(0)[7 * 2 + 3]);
    EXPECT_TRUE(vudi.w().document().modified()) << "frames from a picture are not saved anywhere yet";
    // No name is scripted, so the dialog is cancelled and nothing is written. What counts is that
    // it was opened.
    vudi.w().save();
    ASSERT_EQ(vudi.dialogs->asked.size(), 1) << "saving asks for a name";
    EXPECT_EQ(vudi.dialogs->asked[0], "save " + dir.filePath("dot.vudi")) << "the picture's name, with .vudi";
    EXPECT_FALSE(QImage(png).isNull()) << "the picture is untouched";
}

// A C header Vudi exported, dropped on the window: its frames, which Save
// keeps in an animation file of their own.
TEST(VudiFiles, AByteExportDroppedOpensAsFramesThatSaveDoesNotWriteOver) {
    QTemporaryDir dir;
    const QString h = dir.filePath("wave.h");
    const animation::Animation drawn = fileAnimation(3, 1, 50);
    animation::ExportOptions rows;
    // Unlike the default layout. The reader has to take the layout from the header itself, or
    // columns and rows would be exchanged.
    rows.layout = animation::ByteLayout::Rows;
    ASSERT_FALSE(animation::exportAnimation(drawn, h, rows));
    Vudi vudi;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(h)});
    const QPoint at = vudi.v.ui().Label1[10]->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&vudi.w(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&vudi.w(), &drop);
    EXPECT_TRUE(vudi.dialogs->errors.empty());
    // The frames are the same after the round trip through C text. The frame number and the period
    // are not compared here.
    EXPECT_EQ(vudi.w().state().snapshot().frames, drawn.frames);
    EXPECT_TRUE(vudi.w().document().modified());
    // Made anew from the same animation and name, so it should equal the file as it was first
    // written.
    const QByteArray before = animation::exportHeader(drawn, "wave", rows);
    // Cancelled for want of a scripted name; the check that follows is that the header was not
    // used as the target.
    vudi.w().save();
    ASSERT_EQ(vudi.dialogs->asked.size(), 1) << "saving asks for a name";
    EXPECT_EQ(vudi.dialogs->asked[0], "save " + dir.filePath("wave.vudi"));
    QFile file(h);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "the export is untouched";
}

// `vudi PICTURE`: the frames come from the picture as the window opens, and
// Save and Export suggest its name, as after opening it from the window.
TEST(VudiFiles, APictureOpenedAtStartSuggestsItsNameForSaveAndExport) {
    QTemporaryDir dir;
    QImage picture(7, 7, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QString png = dir.filePath("sun.png");
    ASSERT_TRUE(picture.save(png));
    auto dialogs = std::make_shared<ScriptedDialogs>();
    // An empty folder name, so this window keeps no recovery copy and asks nothing at start.
    animation::VudiSetup setup = Vudi::setup(QString(), dialogs);
    // The picture is read before there is a window, so there is no period to take from it, and the
    // initial one is passed.
    setup.opened = animation::openAnimationFile(png, animation::kInitialPeriodMs);
    ASSERT_TRUE(setup.opened->animation) << setup.opened->error.toStdString();
    // The path travels beside the frames, and for a picture it serves as a suggestion instead of
    // becoming the document's path.
    setup.openedPath = png;
    VudiOnVirtualLine v(std::move(setup));
    EXPECT_TRUE(v.window->document().path().isEmpty()) << "saving never writes over the picture";
    v.window->save();
    // Both dialogs are cancelled, since no names are scripted. Each still records the name it
    // started with.
    v.window->exportWithDialog();
    ASSERT_EQ(dialogs->asked.size(), 2);
    EXPECT_EQ(dialogs->asked[0], "save " + dir.filePath("sun.vudi"));
    // The suffix after "sun." depends on the type offered, so it is left open.
    EXPECT_TRUE(dialogs->asked[1].startsWith("export " + dir.filePath("sun."))) << dialogs->asked[1].toStdString();
}

// Unsaved means the frames or the period differ from the file: edits that
// end where they began leave nothing to save and nothing for recovery.
TEST(VudiFiles, EditsThatEndWhereTheyBeganLeaveNothingUnsaved) {
    struct Case {
        const char* name;
        // Takes the whole helper, so a case can use clicks, window calls and menu actions alike.
        std::function<void(Vudi&)> edits;
    } cases[] = {
        {"a cell clicked twice", [](Vudi& u) { u.v.clickCell(3), u.v.clickCell(3); }},
        {"inverted twice", [](Vudi& u) { u.w().invertFrame(), u.w().invertFrame(); }},
        {"mirrored twice", [](Vudi& u) { u.w().mirrorFrame(), u.w().mirrorFrame(); }},
        {"shifted left, then right",
         [](Vudi& u) { u.w().shiftFrame(animation::Shift::Left), u.w().shiftFrame(animation::Shift::Right); }},
        {"the period changed and changed back", [](Vudi& u) { u.v.choosePeriod("400"), u.v.choosePeriod("100"); }},
        {"an edit, then undone", [](Vudi& u) { u.v.clickCell(8), u.act().undo->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The saved file and the recovery copies are kept in folders of their own.
        QTemporaryDir dir, recovery;
        Vudi vudi(recovery.path());
        // A lit cell that is saved, so the state to come back to is the file and not an empty
        // window. Cell 20 is column 2, row 6, so a shift to the left and back does not push it off
        // the panel.
        vudi.v.clickCell(20);
        vudi.dialogs->fileNames = {dir.filePath("kept.vudi")};
        ASSERT_TRUE(vudi.w().save());
        c.edits(vudi);
        EXPECT_FALSE(vudi.w().document().modified());
        // Time enough for the recovery timer to have written a copy if the edits counted as a
        // change.
        vudi.runFor(600 * ms);
        EXPECT_TRUE(copiesIn(recovery.path()).isEmpty()) << "nothing kept for recovery";
        // Closing keeps unsaved frames at once, without the timer, so the folder is looked at
        // again after it.
        vudi.w().close();
        EXPECT_TRUE(copiesIn(recovery.path()).isEmpty()) << "nothing left for the next start";
    }
}

TEST(VudiFiles, AFailedSaveSaysSoAndKeepsTheRecoveryCopy) {
    QTemporaryDir dir;
    // A folder that does not exist yet; recovery has to make it.
    const QString folder = dir.filePath("data");
    Vudi vudi(folder);
    vudi.v.clickCell(9);
    vudi.dialogs->fileNames = {dir.filePath("no/such/folder/a.vudi")};
    EXPECT_FALSE(vudi.w().save());
    ASSERT_EQ(vudi.dialogs->errors.size(), 1);
    const QString& message = vudi.dialogs->errors[0];
    // The message names the file that could not be written and then gives the reason.
    EXPECT_TRUE(message.startsWith("Could not save " + dir.filePath("no/such/folder/a.vudi") + ": "))
        << message.toStdString();
    // It also tells the user where the frames are kept meanwhile.
    EXPECT_TRUE(message.contains("kept for recovery in " + folder)) << message.toStdString();
    EXPECT_TRUE(vudi.w().document().modified());
    // No virtual time passes between the failed save and this look into the folder, so the copy
    // cannot have come from the timer.
    EXPECT_TRUE(copyIn(folder).frames.cell(0, 9)) << "kept at once, not a second later";
}

TEST(VudiRecovery, ACopyFollowsEachChangeWithinASecondAndGoesWhenNothingIsUnsaved) {
    QTemporaryDir dir;
    Vudi vudi(dir.path());
    vudi.runFor(10 * ms);
    EXPECT_TRUE(copiesIn(dir.path()).isEmpty()) << "nothing to keep at start";
    vudi.v.clickCell(12);
    // One millisecond short of the second within which a change has to be kept.
    vudi.runFor(999 * ms);
    EXPECT_TRUE(copyIn(dir.path()).frames.cell(0, 12));
    vudi.v.click(vudi.v.ui().ComndNext);
    vudi.runFor(2000 * ms);
    // The window now edits frame 1, while the copy still says 0, as it was not written again.
    EXPECT_EQ(copyIn(dir.path()).editFrame, 0) << "moving is no change";
    vudi.v.choosePeriod("400");
    vudi.runFor(999 * ms);
    // A new period alone, with the frames unchanged, is enough for a new copy.
    EXPECT_EQ(copyIn(dir.path()).periodMs, 400);
    vudi.v.choosePeriod("100");
    // One undo reaches the click on cell 12, so the two choices of a period left no step above it.
    vudi.act().undo->trigger();
    vudi.runFor(999 * ms);
    EXPECT_TRUE(copiesIn(dir.path()).isEmpty()) << "back to the empty start: nothing unsaved";
    vudi.v.clickCell(13);
    // Saved into the recovery folder itself; the name does not match the pattern for copies, so
    // the count below is not disturbed.
    vudi.dialogs->fileNames = {dir.filePath("saved.vudi")};
    vudi.w().save();
    // The copy goes with the save, without waiting for the timer.
    EXPECT_TRUE(copiesIn(dir.path()).isEmpty()) << "saved: nothing to recover";
}

TEST(VudiRecovery, UnsavedFramesAtTheEndAreOfferedAtTheNextStartAfterTheWindowShows) {
    QTemporaryDir dir;
    {
        // The block ends the first window before the second one starts, as a copy whose owner
        // still runs is not offered.
        Vudi first(dir.path());
        first.v.drawFrames(3);
        first.w().close();  // at once, without a second for the timer
        // Closing went through without a question, since the frames could be kept.
        EXPECT_TRUE(first.w().finished());
    }
    const Animation kept = copyIn(dir.path());
    EXPECT_EQ(kept.editFrame, 2);

    auto dialogs = std::make_shared<ScriptedDialogs>();
    // Scripted before the window is built, so the answer is there whenever the question comes.
    dialogs->restoreAnswers = {RestoreAnswer::Restore};
    Vudi second(dir.path(), dialogs);
    bool shownWhenAsked = false;
    // Runs while the question is open and notes whether the window could be seen by then.
    dialogs->duringQuestion = [&] { shownWhenAsked = second.w().isVisible(); };
    EXPECT_TRUE(dialogs->questions.isEmpty()) << "the question waits for the window";
    // A few milliseconds let the event loop turn, and it is then that the question is asked.
    second.runFor(10 * ms);
    ASSERT_EQ(dialogs->questions.size(), 1);
    EXPECT_TRUE(shownWhenAsked);
    // The frames had no file, and the question says so in place of a name.
    EXPECT_TRUE(dialogs->questions[0].contains("never saved")) << dialogs->questions[0].toStdString();
    EXPECT_EQ(second.w().state().snapshot(), kept);
    EXPECT_EQ(second.v.ui().Label2->text(), "2");
    EXPECT_EQ(second.v.frameOnLamps(), 2);
    // Restored frames are in no file yet, so they count as unsaved.
    EXPECT_TRUE(second.w().document().modified());
    // The copy is now this Vudi's own; the one left behind is gone.
    const QStringList copies = copiesIn(dir.path());
    ASSERT_EQ(copies.size(), 1);
    // The one copy left has the path this window writes to, so closing it again would keep the
    // frames again.
    EXPECT_EQ(QDir(dir.path()).filePath(copies[0]), second.w().recovery()->copyPath());
    // Restoring is one step, undone like any other.
    second.act().undo->trigger();
    // Back to the empty start, from before the frames were restored.
    EXPECT_EQ(second.w().state().snapshot(), Animation{});
}

// `vudi FILE` with frames left unsaved by the last Vudi: the question says
// that restoring them takes the place of FILE, open now.
TEST(VudiRecovery, WithAFileNamedAtStartTheQuestionSaysRestoringTakesItsPlace) {
    QTemporaryDir dir, recovery;
    const QString file = dir.filePath("walk.vudi");
    // Two frames, against the three that the last window leaves behind, so the two animations
    // cannot be mixed up.
    ASSERT_FALSE(animation::saveAnimationFile(file, fileAnimation(2, 0, 100)));
    {
        Vudi first(recovery.path());
        first.v.drawFrames(3);
        first.w().close();
    }
    auto dialogs = std::make_shared<ScriptedDialogs>();
    dialogs->restoreAnswers = {RestoreAnswer::Discard};
    animation::VudiSetup setup = Vudi::setup(recovery.path(), dialogs);
    // Done before the window exists, as for a file named on the command line.
    setup.opened = animation::openAnimationFile(file, animation::kInitialPeriodMs);
    setup.openedPath = file;
    VudiOnVirtualLine v(std::move(setup));
    // The window is not wrapped in the helper here, so the clock is moved directly.
    v.runUntil(v.now() + 10 * ms);
    ASSERT_EQ(dialogs->questions.size(), 1);
    EXPECT_TRUE(dialogs->questions[0].contains("take the place of " + file)) << dialogs->questions[0].toStdString();
    EXPECT_TRUE(dialogs->questions[0].endsWith("Restore them?"));
    // Had the three frames been restored, the snapshot would differ in its frames and its frame
    // number.
    EXPECT_EQ(v.window->state().snapshot(), fileAnimation(2, 0, 100)) << "discarded: the file's frames stay";
}

TEST(VudiRecovery, TheFileACopyNamesIsOnlySuggestedNeverWrittenUnasked) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("data"), path = dir.filePath("mine.vudi");
    {
        Vudi first(folder);
        first.v.clickCell(1);
        first.dialogs->fileNames = {path};
        // Saves cell 1, so the file exists and the document has its path. Cell 2 comes after that
        // and is unsaved, and the copy kept on closing records that path.
        first.w().save();
        first.v.clickCell(2);
        first.w().close();
    }
    auto dialogs = std::make_shared<ScriptedDialogs>();
    dialogs->restoreAnswers = {RestoreAnswer::Restore};
    Vudi second(folder, dialogs);
    second.runFor(10 * ms);
    ASSERT_EQ(dialogs->questions.size(), 1);
    // The question tells which file the frames belonged to.
    EXPECT_TRUE(dialogs->questions[0].contains(path)) << dialogs->questions[0].toStdString();
    EXPECT_TRUE(second.w().state().frame(0)[2]);
    // A copy's word is no proof that the file is the user's to replace (a
    // copy planted in the folder could name any file): Save asks, with the
    // name suggested, and a cancelled question writes nothing.
    EXPECT_EQ(second.w().document().path(), QString());
    second.w().save();
    // A single question, which starts at the recorded file.
    EXPECT_EQ(dialogs->asked, QStringList{"save " + path});
    EXPECT_FALSE(animation::readAnimationFile(path).animation->frames.cell(0, 2)) << "written unasked";
    // Kept for recovery again, the copy still names it.
    second.w().recovery()->settle();
    // The name survives the restore and the cancelled save, so yet another start could suggest it
    // again.
    EXPECT_EQ(animation::readAnimationFile(second.w().recovery()->copyPath()).recordedFile, path);
    // Chosen by the user, it is written.
    dialogs->fileNames = {path};
    ASSERT_TRUE(second.w().save());
    EXPECT_TRUE(animation::readAnimationFile(path).animation->frames.cell(0, 2));
    // The path is the document's from here on, because the user picked it in the dialog.
    EXPECT_EQ(second.w().document().path(), path);
}

TEST(VudiRecovery, ClosingWhenNoCopyCanBeKeptAsksFirst) {
    // The folder refused (a link in its place): every change says so once,
    // and closing with frames not saved asks Save, Close without saving or Cancel.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("elsewhere")));
    const QString folder = dir.filePath("data");
    // A link to a folder that could well be written to, so it is refused for being a link and not
    // for lack of permission.
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), folder));
    using animation::CloseAnswer;
    struct Case {
        const char* name;
        // Answers to the question asked on closing. One is given for each case, and the test
        // checks that one is asked for.
        std::deque<CloseAnswer> answers;
        // What the save dialog gives when the answer was Save; empty means that it is cancelled.
        QStringList fileNames;
        // An answer of Save closes the window just when the save went through. Cancelled, it must
        // leave the window open, or the frames would be lost.
        bool closes;
    } cases[] = {
        {"cancel", {CloseAnswer::Cancel}, {}, false},
        {"close without saving", {CloseAnswer::CloseWithoutSaving}, {}, true},
        {"save", {CloseAnswer::Save}, {dir.filePath("kept.vudi")}, true},
        {"save, its dialog cancelled", {CloseAnswer::Save}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed because the cases share the folder, and a file from an earlier one would upset
        // the check below.
        QFile::remove(dir.filePath("kept.vudi"));
        Vudi vudi(folder);
        vudi.v.clickCell(5);
        // Long enough for the first attempt to keep a copy, whose failure is reported.
        vudi.runFor(600 * ms);
        ASSERT_EQ(vudi.dialogs->errors.size(), 1);
        EXPECT_TRUE(vudi.dialogs->errors[0].contains(folder + ": is a symbolic link"))
            << vudi.dialogs->errors[0].toStdString();
        vudi.dialogs->closeAnswers = c.answers;
        vudi.dialogs->fileNames = {c.fileNames.begin(), c.fileNames.end()};
        vudi.w().close();
        ASSERT_EQ(vudi.dialogs->closeQuestions.size(), 1);
        // The question gives its reason, since closing asks nothing as long as the frames can be
        // kept.
        EXPECT_TRUE(vudi.dialogs->closeQuestions[0].contains("cannot be kept for recovery"));
        EXPECT_EQ(vudi.w().finished(), c.closes);
        // The file exists in just the case that gives a name, so closing without saving wrote
        // nothing.
        EXPECT_EQ(QFile::exists(dir.filePath("kept.vudi")), !c.fileNames.isEmpty());
        if (!c.closes) {
            // Still there to be saved; once saved, closing does not ask.
            vudi.dialogs->fileNames = {dir.filePath("later.vudi")};
            ASSERT_TRUE(vudi.w().save());
            vudi.w().close();
            EXPECT_TRUE(vudi.w().finished());
            // Still one question: the second attempt to close had nothing unsaved to ask about.
            EXPECT_EQ(vudi.dialogs->closeQuestions.size(), 1);
        }
    }
    // Nothing was written through the link into the folder behind it.
    EXPECT_TRUE(QDir(dir.filePath("elsewhere")).isEmpty());
}

TEST(VudiRecovery, DiscardRemovesTheCopyAndAClosedQuestionLeavesItForNextTime) {
    QTemporaryDir dir;
    {
        Vudi first(dir.path());
        first.v.clickCell(4);
        first.w().close();
    }
    {
        // The window closes (or a quit signal comes) while the question is
        // open; the box closes with it, which a message box reports as its
        // escape button.
        auto dialogs = std::make_shared<ScriptedDialogs>();
        // The answer a closing box would report. The window must not act on it once it has been
        // closed, or the copy would be deleted without the user having said so.
        dialogs->restoreAnswers = {RestoreAnswer::Discard};
        Vudi second(dir.path(), dialogs);
        // Closes the window from inside its own question, before the question has returned.
        dialogs->duringQuestion = [&] { second.w().close(); };
        second.runFor(10 * ms);
        EXPECT_EQ(dialogs->questions.size(), 1);
        EXPECT_TRUE(second.w().finished());
    }
    // The same frames as the first window left, with cell 4 lit.
    EXPECT_TRUE(copyIn(dir.path()).frames.cell(0, 4)) << "no answer: the frames wait";
    {
        auto dialogs = std::make_shared<ScriptedDialogs>();
        dialogs->restoreAnswers = {RestoreAnswer::Discard};
        Vudi third(dir.path(), dialogs);
        // This time the window stays open during the question, so the same answer does count.
        third.runFor(10 * ms);
        EXPECT_EQ(dialogs->questions.size(), 1);
        // Nothing was restored, so the window is still empty.
        EXPECT_EQ(third.w().state().snapshot(), Animation{});
    }
    EXPECT_TRUE(copiesIn(dir.path()).isEmpty());
    auto dialogs = std::make_shared<ScriptedDialogs>();
    Vudi fourth(dir.path(), dialogs);
    fourth.runFor(10 * ms);
    // With the copy gone, the next start has nothing to ask.
    EXPECT_TRUE(dialogs->questions.isEmpty());
}

TEST(VudiRecovery, PlayingFromTheStartAsksNothingAndTheFramesWait) {
    QTemporaryDir dir;
    {
        Vudi first(dir.path());
        first.v.clickCell(4);
        first.w().close();
    }
    auto dialogs = std::make_shared<ScriptedDialogs>();
    // Would delete the copy if the question were asked after all, which the last check would
    // notice.
    dialogs->restoreAnswers = {RestoreAnswer::Discard};
    Vudi second(dir.path(), dialogs);
    // Pressed before any virtual time has passed, so playback is already running when the question
    // would be due.
    second.v.click(second.v.ui().ComndPUSK);  // as --play does, before the first turn of the loop
    second.runFor(100 * ms);
    EXPECT_TRUE(dialogs->questions.isEmpty()) << "a question would hold the panel";
    EXPECT_TRUE(second.w().state().playing());
    // The panel gets its data throughout the 100 ms, which a question waiting for an answer would
    // have held up.
    EXPECT_GT(second.v.latches.size(), 10u) << "the panel is driven";
    // Not asked does not mean discarded: the frames are there for a later start.
    EXPECT_TRUE(copyIn(dir.path()).frames.cell(0, 4));
}

TEST(VudiRecovery, TheCopyOfAVudiStillRunningIsNotOffered) {
    QTemporaryDir dir;
    // Lives to the end of the test, so its copy is in use all the time the second window is open.
    Vudi running(dir.path());
    running.v.clickCell(1);
    running.runFor(1000 * ms);
    ASSERT_EQ(copiesIn(dir.path()).size(), 1);
    auto dialogs = std::make_shared<ScriptedDialogs>();
    Vudi second(dir.path(), dialogs);
    second.runFor(10 * ms);
    EXPECT_TRUE(dialogs->questions.isEmpty());
    // The second window makes a change of its own and must neither overwrite the other's copy nor
    // take it over.
    second.v.clickCell(2);
    second.runFor(1000 * ms);
    EXPECT_EQ(copiesIn(dir.path()).size(), 2) << "each Vudi keeps its own copy";
}

TEST(VudiRecovery, AFolderThatCannotBeWrittenIsReportedOnce) {
    QTemporaryDir dir;
    // A plain file where a folder is needed. This fails for any user, while a folder without write
    // permission would not stop root.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    Vudi vudi(dir.filePath("file/vudi"));
    // Each of the five changes has more than the time needed for an attempt to keep it, so an
    // error at each attempt would show as five messages.
    for (int k = 0; k < 5; ++k) {
        vudi.v.clickCell(k);
        vudi.runFor(1000 * ms);
    }
    ASSERT_EQ(vudi.dialogs->errors.size(), 1);
    EXPECT_TRUE(vudi.dialogs->errors[0].contains("cannot be kept for recovery"))
        << vudi.dialogs->errors[0].toStdString();
    EXPECT_TRUE(vudi.dialogs->errors[0].contains(dir.filePath("file/vudi")));
}

TEST(VudiRecovery, TheQuestionBoxRestoresOnReturnAndDiscardsOnEscape) {
    // This test builds no window on the virtual line, and a message box needs the application to
    // exist.
    testing_support::qtTestApp();
    struct Case {
        Qt::Key key;
        // The part a button plays is compared and not its text, so the wording may change.
        QMessageBox::ButtonRole role;
    } cases[] = {{Qt::Key_Return, QMessageBox::AcceptRole}, {Qt::Key_Escape, QMessageBox::DestructiveRole}};
    for (const Case& c : cases) {
        // Made without a parent, so nothing else deletes the box and the test has to own it.
        std::unique_ptr<QMessageBox> box(animation::makeRestoreQuestion(nullptr, "Restore them?"));
        EXPECT_EQ(box->windowTitle(), "Restore frames");
        // Shows the box and returns at once. exec() would wait for an answer, and the key below
        // would not be sent.
        box->open();
        QTest::keyClick(box.get(), c.key);
        ASSERT_TRUE(box->clickedButton());
        EXPECT_EQ(box->buttonRole(box->clickedButton()), c.role);
        // A key that answers the question also closes the box.
        EXPECT_FALSE(box->isVisible());
    }
}

// Without the panel (the port could not be opened, or --port none): every
// command works on the frames, Пуск plays on the lamps, files, export and
// recovery are as usual, and the port is never opened: nothing reaches the
// line, however long it plays.
TEST(VudiWithoutPanel, DrawsPlaysSavesAndExportsAndNothingIsSent) {
    QTemporaryDir dir, recovery;
    auto dialogs = std::make_shared<ScriptedDialogs>();
    animation::VudiSetup setup = Vudi::setup(recovery.path(), dialogs);
    // The one difference from an ordinary start: the line is there in the fixture, but the window
    // must not touch it.
    setup.withoutPanel = true;
    VudiOnVirtualLine v(std::move(setup));
    auto& w = *v.window;
    v.drawFrames(3);
    // Undo with redo, and two inversions, cancel out, so the frames played and exported below are
    // the three drawn.
    w.undo();
    w.redo();
    w.invertFrame();
    w.invertFrame();
    v.runUntil(v.now() + 600 * ms);
    // Waits for the writer thread, as runFor does in the helper.
    w.recovery()->settle();
    EXPECT_EQ(copiesIn(recovery.path()).size(), 1) << "unsaved frames are kept for recovery";

    v.click(v.ui().ComndPUSK);
    std::vector<int> shown;
    for (int i = 0; i < 6; ++i) {
        // One period of 100 ms a step, so each look at the lamps finds the next frame, starting
        // with frame 0 after the first period. After frame 2, the last one drawn, playback begins
        // again at 0.
        v.runUntil(v.now() + 100 * ms);
        shown.push_back(v.frameOnLamps());
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 1, 2})) << "playback on the lamps, one frame a period";
    EXPECT_EQ(v.ui().Label2->text(), "2");
    // Stops playback before the frames are saved.
    v.click(v.ui().ComndPUSK);

    // The first name goes to the save and the second to the export, in the order of the calls
    // below.
    dialogs->fileNames = {dir.filePath("walk.vudi"), dir.filePath("walk.h")};
    EXPECT_TRUE(w.save());
    const auto saved = animation::readAnimationFile(dir.filePath("walk.vudi"));
    ASSERT_TRUE(saved.animation) << saved.error.toStdString();
    EXPECT_EQ(saved.animation->editFrame, 2);
    w.exportWithDialog();
    QFile header(dir.filePath("walk.h"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    // The name of the constant comes from the file name, and the count is that of the frames
    // drawn.
    EXPECT_TRUE(header.readAll().contains("WALK_FRAME_COUNT 3"));
    EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join('\n').toStdString();

    w.close();
    EXPECT_TRUE(w.finished());
    // Looked at after closing, so opening the port on the way out would be noticed too.
    EXPECT_FALSE(v.line.port.isOpen());
    EXPECT_TRUE(v.line.recorder.events.empty()) << "the line never moved";
    EXPECT_TRUE(v.latches.empty());
    EXPECT_TRUE(v.portLostReports.empty());
}

namespace {

// The frames 0 … n - 1 of the window as the labels drawFrames gives them
// (frame f drawn with pattern f + 1 is label f; -1 an empty frame), each with
// its duration when it has one.
std::string labels(const animation::FrameStore& s, int n) {
    std::string out;
    for (int f = 0; f < n; ++f) {
        // Column 0 stands for the whole frame, as drawFrames gives the columns the same rows. Cell
        // r of it is bit r.
        int rows = 0;
        for (int r = 0; r < 7; ++r) rows |= int(s.cell(f, r)) << r;
        // Rows 0 and 1 lit make 3, so the label is 2; an empty frame gives -1. A duration follows
        // after a slash, as in "1/250", and 0, which means the period, is left out.
        out += std::to_string(rows - 1) + (s.durationMs(f) ? "/" + std::to_string(s.durationMs(f)) : "") + " ";
    }
    return out;
}

}  // namespace

// A range chosen with Shift+PgDown and the dialog, copied, pasted,
// duplicated, cut and deleted through the keys and the context menu; the
// title shows the range, durations go with their frames, Пуск plays what
// the paste put in, and each command is one undo step.
TEST(VudiFrameRanges, CopyPasteDuplicateCutAndDeleteThroughTheWindow) {
    Vudi vudi;
    // The clipboard outlives a window and is shared, so frames copied by an earlier test could
    // still be in it.
    QGuiApplication::clipboard()->clear();
    vudi.w().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&vudi.w()));
    auto& state = vudi.w().state();
    auto& doc = vudi.w().document();
    vudi.v.drawFrames(4);  // frames 0 … 3, editing 3
    // Frame 1 gets a duration of its own, which has to go along with it through all the copies
    // below.
    doc.setDurations(1, 1, 250);
    vudi.v.click(vudi.v.ui().ComndPrev);
    vudi.v.click(vudi.v.ui().ComndPrev);  // editing 1
    // One frame being edited is no selection, and no text is shown for it.
    EXPECT_EQ(vudi.w().selectionView().shownText(), "");
    QWidget* focused = vudi.v.ui().ComndPrev;
    // Back past frame 0 and on again: the selection stretches from frame 1,
    // where it started, to where its end has moved.
    for (int i = 0; i < 2; ++i) QTest::keyClick(focused, Qt::Key_PageUp, Qt::ShiftModifier);
    // The first key goes from frame 1 to 0; the second finds no frame before it and changes
    // nothing.
    EXPECT_EQ(state.editFrame(), 0);
    EXPECT_EQ(vudi.w().selectionView().shownText(), "Frames 0–1 selected");
    QTest::keyClick(focused, Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(vudi.w().selectionView().shownText(), "") << "frame 1 alone";
    // The end passes the start at frame 1 and goes on, so the selection now lies on its other
    // side.
    QTest::keyClick(focused, Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(state.editFrame(), 2) << "the frame being edited moves with the selection's end";
    EXPECT_EQ(vudi.v.ui().Label2->text(), "2");
    EXPECT_EQ(vudi.w().selectionView().shownText(), "Frames 1–2 selected");
    EXPECT_EQ(vudi.w().windowTitle(), "Vudi") << "the window keeps its caption";
    EXPECT_EQ(QApplication::activeWindow(), &vudi.w()) << "and the keys";
    QTest::keyClick(focused, Qt::Key_C, Qt::ControlModifier);
    // The desktop's clipboard holds the two frames as a .vudi file.
    const auto onDesktop = animation::animationFromJson(QGuiApplication::clipboard()->text().toUtf8());
    ASSERT_TRUE(onDesktop.animation) << onDesktop.error.toStdString();
    // The copied frames start at 0 on the clipboard, whatever their numbers were, and frame 1's
    // duration is with them.
    EXPECT_EQ(labels(onDesktop.animation->frames, onDesktop.animation->usedFrames()), "1/250 2 ");

    vudi.v.click(vudi.v.ui().ComndNext);  // editing 3; a move ends the selection
    EXPECT_EQ(vudi.w().selectionView().shownText(), "");
    const animation::FrameStore before = state.store();
    // Pasted after frame 3, the one being edited, so the two copies become frames 4 and 5.
    QTest::keyClick(focused, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(labels(state.store(), 7), "0 1/250 2 3 1/250 2 -1 ");
    EXPECT_EQ(state.editFrame(), 5) << "Пуск plays up to the last frame pasted";
    EXPECT_EQ(vudi.v.ui().Label2->text(), "5");
    // Frame 5 is a copy of frame 2, so the lamps show that pattern.
    EXPECT_EQ(vudi.v.frameOnLamps(), 2);
    // What was pasted is selected, ready for the next command.
    EXPECT_EQ(vudi.w().selectionView().shownText(), "Frames 4–5 selected");
    const animation::FrameStore pasted = state.store();

    const platform::Nanos t0 = vudi.v.now() + 10 * ms;
    vudi.v.at(t0, [&] { vudi.v.click(vudi.v.ui().ComndPUSK); });
    // Pressed again after a second to stop. One round of the six frames lasts 100 + 250 + 100 +
    // 100 + 250 + 100 = 900 ms, so a second brings frame 0 round again.
    vudi.v.at(t0 + 1000 * ms, [&] { vudi.v.click(vudi.v.ui().ComndPUSK); });
    vudi.runFor(1100 * ms);
    std::vector<int> played;
    for (const auto& s : vudi.v.panelFrames(t0)) played.push_back(s.frame);
    ASSERT_GE(played.size(), 7u);
    // The labels of the frames as the panel got them: the four old ones, the two copies, and the
    // first again.
    EXPECT_EQ(std::vector<int>(played.begin(), played.begin() + 7), std::vector<int>({0, 1, 2, 3, 1, 2, 0}));

    vudi.act().undo->trigger();
    EXPECT_TRUE(state.store() == before) << labels(state.store(), 7);
    // Undo also gives back the frame that was being edited before the paste.
    EXPECT_EQ(state.editFrame(), 3);
    EXPECT_EQ(vudi.w().selectionView().shownText(), "");
    vudi.act().redo->trigger();
    EXPECT_TRUE(state.store() == pasted) << labels(state.store(), 7);
    EXPECT_EQ(state.editFrame(), 5);

    // "Select frames…" offers the frame being edited; "Frame duration…" offers the selection.
    vudi.dialogs->frameAnswers = {{5, 4}};
    vudi.act().selectFrames->trigger();
    ASSERT_EQ(vudi.dialogs->framesOffered.size(), 1u);
    // The redo brought back the frames but no selection, so frame 5 stands alone as first and
    // last.
    EXPECT_EQ(vudi.dialogs->framesOffered[0], (animation::FrameRange{5, 5}));
    EXPECT_EQ(vudi.w().selectionView().shownText(), "Frames 4–5 selected");
    vudi.act().duration->trigger();
    ASSERT_EQ(vudi.dialogs->durationsOffered.size(), 1u);
    EXPECT_EQ(vudi.dialogs->durationsOffered[0].first, 4);
    // No answer is scripted, so the durations stay as they are; what is checked is the range
    // offered.
    EXPECT_EQ(vudi.dialogs->durationsOffered[0].last, 5);

    // The copies of frames 4 and 5 go in after the selection, as frames 6 and 7, and are selected
    // in turn. The clipboard is not needed.
    QTest::keyClick(focused, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(labels(state.store(), 9), "0 1/250 2 3 1/250 2 1/250 2 -1 ");
    EXPECT_EQ(state.editFrame(), 7);
    EXPECT_EQ(vudi.w().selectionView().shownText(), "Frames 6–7 selected");

    vudi.act().remove->trigger();  // the selection, 6 … 7
    // With the two duplicates gone, the store is again what the paste had left.
    EXPECT_TRUE(state.store() == pasted) << labels(state.store(), 9);
    // The frame now at the first deleted place, an empty one after the last frame.
    EXPECT_EQ(state.editFrame(), 6);
    EXPECT_EQ(vudi.w().selectionView().shownText(), "");

    vudi.dialogs->frameAnswers = {{1, 2}};
    vudi.act().selectFrames->trigger();
    QTest::keyClick(focused, Qt::Key_X, Qt::ControlModifier);
    // Frames 1 and 2 are gone, and the old frame 3 has moved down to 1, where editing goes on.
    EXPECT_EQ(labels(state.store(), 5), "0 3 1/250 2 -1 ");
    EXPECT_EQ(state.editFrame(), 1);
    vudi.act().paste->trigger();
    // The cut frames come in again after frame 1, with the duration that was cut along with them.
    EXPECT_EQ(labels(state.store(), 7), "0 3 1/250 2 1/250 2 -1 ");
    // Four steps back: paste, cut, delete, duplicate. Selecting frames and opening the duration
    // dialog made none.
    for (int i = 0; i < 4; ++i) vudi.act().undo->trigger();
    EXPECT_TRUE(state.store() == pasted) << "paste, cut, delete and duplicate: one step each";
    EXPECT_TRUE(vudi.dialogs->errors.isEmpty()) << vudi.dialogs->errors.join('\n').toStdString();
}

// Nothing copied, no room, frames from another Vudi on the desktop's clipboard.
TEST(VudiFrameRanges, APasteOrDuplicateWithoutRoomChangesNothingAndSaysSo) {
    Vudi vudi;
    QGuiApplication::clipboard()->clear();
    auto& state = vudi.w().state();
    vudi.v.drawFrames(2);
    // With the clipboard empty there is nothing to put in, so this must be an error and not an
    // empty undo step.
    vudi.act().paste->trigger();
    ASSERT_EQ(vudi.dialogs->errors.size(), 1);
    EXPECT_TRUE(vudi.dialogs->errors[0].contains("nothing has been copied")) << vudi.dialogs->errors[0].toStdString();
    const int steps = vudi.w().document().undoStack().count();

    // Another Vudi's three frames on the desktop's clipboard.
    Animation other;
    // Cell 48 is the last cell, column 6, row 6, which drawFrames would not light alone, so pasted
    // frames can be told from drawn ones.
    for (int f = 0; f < 3; ++f) other.frames.setCell(f, 48, true);
    other.frames.setDurationMs(2, 700);
    other.editFrame = 2;
    // Only text goes through the clipboard, in the form of an animation file, so the frames may
    // come from another process.
    QGuiApplication::clipboard()->setText(QString::fromUtf8(animation::animationToJson(other)));
    vudi.act().paste->trigger();
    // Pasted after frame 1 as frames 2, 3 and 4. The last of the three brings its 700 ms with it.
    EXPECT_EQ(state.editFrame(), 4);
    EXPECT_EQ(state.store().durationMs(4), 700);
    EXPECT_TRUE(state.store().cell(2, 48));
    EXPECT_EQ(vudi.w().document().undoStack().count(), steps + 1);

    // Frame 1000 drawn: nothing more fits.
    state.setEditFrame(0);
    vudi.w().document().toggleCell(0);
    const int last = animation::FrameStore::kLastFrame;
    state.setEditFrame(last);
    // Lights a cell in frame 1000, so moving the later frames up by even one would lose it.
    vudi.w().document().toggleCell(0);
    state.setEditFrame(4);
    vudi.v.click(vudi.v.ui().ComndPrev);  // editing 3, the pasted frames no longer selected
    const animation::FrameStore full = state.store();
    // Copies frame 3 alone, which is why the messages speak of one frame.
    vudi.act().copy->trigger();
    vudi.act().paste->trigger();
    vudi.act().duplicate->trigger();
    // At the last frame there is no frame number left to paste to, which has a message of its own.
    state.setEditFrame(last);
    vudi.act().paste->trigger();
    // The first error, about nothing copied, and three more from the refused commands.
    ASSERT_EQ(vudi.dialogs->errors.size(), 4);
    EXPECT_EQ(vudi.dialogs->errors[1].toStdString(),
              "Paste: 1 frame after frame 3 would not fit; the store has room for 0 more (it holds 1001 frames at "
              "most). Nothing was changed.");
    EXPECT_TRUE(vudi.dialogs->errors[2].startsWith("Duplicate: 1 frame after frame 3 would not fit"));
    EXPECT_TRUE(vudi.dialogs->errors[3].contains("no room after frame 1000")) << vudi.dialogs->errors[3].toStdString();
    EXPECT_TRUE(state.store() == full);
    // The three are the paste that worked and the two toggled cells. The refused commands added
    // none.
    EXPECT_EQ(vudi.w().document().undoStack().count(), steps + 3);
}

// The frame operations on a selection of three frames, through their keys
// and the context menu's actions: every selected frame changes and no other,
// one undo step each, durations untouched, and the selection stays, so a
// second rotation turns the same frames again. With the selection ended they
// act on the frame being edited alone, as ever.
TEST(VudiFrameRanges, FrameOperationsActOnEverySelectedFrame) {
    using animation::FrameStore;
    Vudi vudi;
    vudi.w().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&vudi.w()));
    auto& state = vudi.w().state();
    auto& stack = vudi.w().document().undoStack();
    vudi.v.drawFrames(5);  // frame f: rows f + 1 in binary, every column; editing 4
    // A duration within the selection to come, to see that the operations leave it alone.
    vudi.w().document().setDurations(2, 2, 250);
    vudi.v.click(vudi.v.ui().ComndPrev);  // editing 3
    QWidget* focused = vudi.v.ui().ComndPrev;
    // Selects backwards from frame 3, so the frame being edited is the first of the range and not
    // the last.
    for (int i = 0; i < 2; ++i) QTest::keyClick(focused, Qt::Key_PageUp, Qt::ShiftModifier);
    ASSERT_EQ(vudi.w().selectionView().shownText(), "Frames 1–3 selected");
    ASSERT_EQ(state.editFrame(), 1);
    const FrameStore start = state.store();
    // The place in the undo stack and not its length, since undone steps still count in the
    // length.
    const int startSteps = stack.index();
    // Lights whole rows, as cell k is in row k % 7: 0b011 gives rows 0 and 1 in all the columns.
    auto rows = [](int bits) {
        FrameStore::Frame f{};
        for (int k = 0; k < panel::kCells; ++k) f[std::size_t(k)] = (bits >> (k % 7)) & 1;
        return f;
    };
    // Compares the lamps with the store for the frame being edited. It returns at the first cell
    // that differs.
    auto lampsShowTheFrameBeingEdited = [&] {
        for (int k = 0; k < panel::kCells; ++k)
            if (vudi.v.ui().Shape1->isLit(k) != state.frame(state.editFrame())[std::size_t(k)]) return false;
        return true;
    };

    // The fill from cell (0, 0), dark in frame 1 (the one being edited): each
    // frame's own region of that cell lit; frame 2 has it lit already.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // Puts the pointer on cell (0, 0), where the fill is to start.
    QApplication::sendEvent(vudi.v.ui().Label1[0], &enter);
    QTest::keyClick(focused, Qt::Key_F, Qt::ControlModifier);
    // Frame 1 had just row 1 lit. The dark region of the corner cell is row 0, cut off by that
    // row, so rows 0 and 1 are lit afterwards.
    EXPECT_EQ(state.frame(1), rows(0b011));
    // Pattern 3 from the start: the corner cell was lit, and nothing changes.
    EXPECT_EQ(state.frame(2), rows(0b011));
    // Frame 3 had just row 2 lit, so its dark region is rows 0 and 1. It is found in this frame
    // itself and not taken over from frame 1.
    EXPECT_EQ(state.frame(3), rows(0b111));
    EXPECT_EQ(state.frame(0), start.frame(0));
    EXPECT_EQ(state.frame(4), start.frame(4));
    EXPECT_TRUE(lampsShowTheFrameBeingEdited());

    // Rotated twice with Ctrl+R, the selection still there for the second.
    FrameStore expected = state.store();
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(focused, Qt::Key_R, Qt::ControlModifier);
        EXPECT_EQ(vudi.w().selectionView().shownText(), "Frames 1–3 selected");
        for (int f = 1; f <= 3; ++f) expected.frame(f) = animation::rotated(expected.frame(f));
        EXPECT_TRUE(state.store() == expected) << "rotation " << i + 1;
    }
    // The text speaks of frames, as more than one was turned.
    EXPECT_EQ(stack.undoText(), "Rotate frames");

    struct Case {
        const char* name;
        QAction* action;
        // What the command should do to one frame, worked out by the same frame functions but
        // outside the window.
        std::function<FrameStore::Frame(const FrameStore::Frame&)> change;
    };
    // The cases build on one another, in this order. Clear is the last, as shifts and mirrors
    // change nothing on empty frames and would prove nothing after it.
    const Case cases[] = {
        {"invert", vudi.act().invert, animation::inverted},
        {"shift up", vudi.act().shiftUp,
         [](const FrameStore::Frame& f) { return animation::shifted(f, animation::Shift::Up); }},
        {"shift down", vudi.act().shiftDown,
         [](const FrameStore::Frame& f) { return animation::shifted(f, animation::Shift::Down); }},
        {"shift left", vudi.act().shiftLeft,
         [](const FrameStore::Frame& f) { return animation::shifted(f, animation::Shift::Left); }},
        {"shift right", vudi.act().shiftRight,
         [](const FrameStore::Frame& f) { return animation::shifted(f, animation::Shift::Right); }},
        {"mirror", vudi.act().mirror, animation::mirrored},
        {"flip", vudi.act().flip, animation::flipped},
        {"clear", vudi.act().clear, [](const FrameStore::Frame&) { return FrameStore::Frame{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int steps = stack.count();
        c.action->trigger();
        for (int f = 1; f <= 3; ++f) expected.frame(f) = c.change(expected.frame(f));
        EXPECT_TRUE(state.store() == expected);
        // One step for three frames, not one for each.
        EXPECT_EQ(stack.count(), steps + 1);
        EXPECT_EQ(state.editFrame(), 1);
        EXPECT_TRUE(lampsShowTheFrameBeingEdited());
        // Still selected, so the next case works on the same three frames.
        EXPECT_EQ(vudi.w().selectionView().shownText(), "Frames 1–3 selected");
    }
    // Not even Clear took the duration of frame 2 away: it empties the cells alone.
    EXPECT_EQ(state.store().durationMs(2), 250);

    // Every step undone gives back the frames exactly; undo ends the selection.
    while (stack.index() > startSteps) vudi.act().undo->trigger();
    EXPECT_TRUE(state.store() == start);
    EXPECT_EQ(state.editFrame(), 1);
    EXPECT_EQ(vudi.w().selectionView().shownText(), "");
    // The first step after the start is the fill, and one redo does it again in three frames
    // although none is selected now.
    vudi.act().redo->trigger();
    EXPECT_EQ(state.frame(3), rows(0b111)) << "the fill again, on all three";

    // Nothing selected: the frame being edited alone.
    const FrameStore filled = state.store();
    // The same key as before, now without a selection.
    QTest::keyClick(focused, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(state.frame(1), animation::rotated(filled.frame(1)));
    // The other four frames, two of which were in the selection earlier, stay as they are.
    for (int f : {0, 2, 3, 4}) EXPECT_EQ(state.frame(f), filled.frame(f)) << f;
    // The undo text names a single frame here, unlike after the rotation of three.
    EXPECT_EQ(stack.undoText(), "Rotate frame");
    EXPECT_TRUE(vudi.dialogs->errors.isEmpty()) << vudi.dialogs->errors.join('\n').toStdString();
}
