#include "animation/vudi_window.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <utility>

#include "animation/animation_file.h"
#include "platform/qt/system_colors.h"

namespace animation {
namespace {

// Where the lamps stand in the layout, and where they move at load: under
// the click cells, so each lamp shows through its cell.
constexpr int kLampsLaidOutX0 = 3960;
constexpr int kLampsX0 = 240;
constexpr int kCellLeft = 240, kCellTop = 120, kCellPitch = 360, kCellSize = 255;
// Narrowing the window cuts off the area right of the buttons, where the
// lamps stood in the layout.
constexpr int kOuterWidth = 4060;
constexpr const char* kPeriods[] = {"25", "50", "100", "200", "400"};
constexpr const char* kStart = "Пуск";
constexpr const char* kStop = "Стоп";
// The recovery copy follows a change within this time.
constexpr int kRecoveryDelayMs = 500;

// One face for all the captions: the window's own, shrunk in half points
// until every caption fits its control, so that none is set smaller than
// another. The layout was drawn for a narrow 8-point face. A label needs its
// caption's width; a button needs a whole line's height inside its border,
// with a pixel to spare on either side, or a tall glyph (the bar of "|>")
// touches the border.
QFont captionFont(QFont f, std::initializer_list<QLabel*> labels, std::initializer_list<QPushButton*> buttons) {
    if (f.pointSizeF() <= 0) f.setPointSizeF(QFontInfo(f).pointSizeF());
    auto fits = [&](const QFont& font) {
        const QFontMetrics fm(font);
        for (const QLabel* l : labels)
            if (fm.horizontalAdvance(l->text()) > l->width() || fm.height() > l->height()) return false;
        for (const QPushButton* b : buttons) {
            QStyleOptionButton option;
            option.initFrom(b);
            const QRect inside =
                b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b).adjusted(0, 1, 0, -1);
            if (fm.horizontalAdvance(b->text()) > inside.width() || fm.height() > inside.height()) return false;
        }
        return true;
    };
    while (f.pointSizeF() > 6 && !fits(f)) f.setPointSizeF(f.pointSizeF() - 0.5);
    return f;
}

}  // namespace

void ClickCell::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        emit strokeStarted(e->modifiers());
    }
    e->accept();
}

void ClickCell::mouseMoveEvent(QMouseEvent* e) {
    // The pressed cell keeps the pointer while the button is down.
    if (pressed_) emit strokeMoved(mapToParent(e->position().toPoint()));
    e->accept();
}

void ClickCell::enterEvent(QEnterEvent* e) {
    emit entered();
    QLabel::enterEvent(e);
}

void ClickCell::mouseReleaseEvent(QMouseEvent* e) {
    // A click is a press and a release on the same cell.
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    const bool stroke = pressed_ && e->button() == Qt::LeftButton;
    pressed_ = false;
    e->accept();
    if (stroke) emit strokeEnded();
    if (click) emit clicked();
}

VudiWindow::VudiWindow(platform::SerialPort& port, platform::LoopSite site, const platform::Twips& twips,
                       VudiSetup setup)
    : ProgramWindow(site),
      twips_(twips),
      files_(document_, setup.dialogs ? setup.dialogs : std::make_shared<DesktopDialogs>(), setup.recoveryFolder, this,
             {[this] { stopPlayback(); }, [this] { showDocument(); }, [this] { return finished(); }}),
      dialogs_(files_.dialogs()),
      withoutPanel_(setup.withoutPanel),
      line_(port, line().pump()) {
    // The frame step moves the frame the scan reads: it ticks on the line's side.
    line_.timer1 = line().pump().createTimer([this] { Timer1_Timer(); });
    line_.timer1->setInterval(kInitialPeriodMs);
    platform::EventPump& pump = windowPump();
    recoveryTimer_ = pump.createTimer([this] {
        recoveryTimer_->stop();
        files_.keepForRecovery();
    });
    recoveryTimer_->setInterval(kRecoveryDelayMs);
    document_.onFramesChange = [this] { framesChanged(); };
    document_.onChange = [this] { documentChanged(); };
    buildControls();
    buildActions();
    load();
    if (setup.opened && setup.opened->animation) {
        // A picture is frames not saved anywhere yet; a file is what it holds.
        if (setup.opened->fromImage) {
            document_.replace(*setup.opened->animation, QString(), "Import");
            files_.importedAtStart(setup.openedPath);
        } else
            document_.openAtStart(*setup.opened->animation, setup.openedPath);
        showDocument();
    }
    show();
    c_.ComndPrev->setFocus();
    // The question about frames left unsaved comes once the window shows.
    startTimer_ = pump.createTimer([this] {
        startTimer_->stop();
        files_.offerRecovery();
    });
    startTimer_->setInterval(0);
    startTimer_->start();
}

VudiWindow::~VudiWindow() = default;

void VudiWindow::buildControls() {
    setWindowTitle("Vudi");
    twips_.setClientSize(*this, 7320, 2625);
    selectionView_ = new SelectionView(*this);

    // The lamps first, so that the cells lie on top of them.
    c_.Shape1 = new panel::PanelMirror(this, twips_, kLampsLaidOutX0);
    for (int k = 0; k < panel::kCells; ++k) {
        auto* cell = new ClickCell(this);
        cell->setGeometry(twips_.rect(kCellLeft + kCellPitch * (k / panel::kRows),
                                      kCellTop + kCellPitch * (k % panel::kRows), kCellSize, kCellSize));
        cell->setFrameStyle(QFrame::Box | QFrame::Plain);
        cell->setAutoFillBackground(false);
        connect(cell, &ClickCell::clicked, this, [this, k] {
            if (!std::exchange(strokeTookRelease_, false)) Label1_Click(k);
        });
        connect(cell, &ClickCell::strokeStarted, this, [this, k](Qt::KeyboardModifiers m) { startStroke(k, m); });
        connect(cell, &ClickCell::strokeMoved, this, &VudiWindow::moveStroke);
        connect(cell, &ClickCell::strokeEnded, this, &VudiWindow::endStroke);
        connect(cell, &ClickCell::entered, this, [this, k] { cellUnderPointer_ = k; });
        c_.Label1[k] = cell;
    }

    auto label = [this](const char* text, QRect r) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(r);
        return l;
    };
    c_.Label3[0] = label("№ кадра", twips_.rect(3000, 0, 855, 255));
    c_.Label2 = label("", twips_.rect(3000, 240, 615, 255));
    c_.Label2->setFrameStyle(QFrame::Box | QFrame::Plain);
    c_.Label2->setAlignment(Qt::AlignCenter);
    c_.Label2->setAutoFillBackground(true);
    QPalette pal = c_.Label2->palette();
    pal.setColor(QPalette::Window, platform::systemColor(9));
    c_.Label2->setPalette(pal);
    c_.Label3[1] = label("Ткадра,мс", twips_.rect(2880, 1440, 855, 255));

    auto button = [this](const char* text, QRect r, void (VudiWindow::*handler)()) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setGeometry(r);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    c_.ComndPrev = button("<", twips_.rect(2880, 720, 375, 375), &VudiWindow::ComndPrev_Click);
    c_.ComndNext = button(">", twips_.rect(3360, 600, 375, 255), &VudiWindow::ComndNext_Click);
    c_.ComndNowNext = button("|>", twips_.rect(3360, 960, 375, 255), &VudiWindow::ComndNowNext_Click);

    c_.Combo1 = new PeriodBox(this);
    c_.Combo1->setGeometry(twips_.rect(2880, 1800, 855, 315));
    connect(c_.Combo1, &PeriodBox::itemChosen, this, &VudiWindow::Combo1_Click);

    c_.ComndPUSK = button(kStart, twips_.rect(2880, 2160, 855, 375), &VudiWindow::ComndPUSK_Click);

    setFont(
        captionFont(font(), {c_.Label3[0], c_.Label3[1]}, {c_.ComndPrev, c_.ComndNext, c_.ComndNowNext, c_.ComndPUSK}));

    setTabOrder(c_.ComndPrev, c_.ComndNext);
    setTabOrder(c_.ComndNext, c_.ComndPUSK);
    setTabOrder(c_.ComndPUSK, c_.ComndNowNext);
    setTabOrder(c_.ComndNowNext, c_.Combo1);
}

void VudiWindow::buildActions() {
    auto add = [this](const QString& text, QList<QKeySequence> keys, auto handler) {
        auto* action = new QAction(text, this);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
        return action;
    };
    auto separator = [this] {
        auto* s = new QAction(this);
        s->setSeparator(true);
        addAction(s);
    };
    a_.open = add("Open…", {QKeySequence(Qt::CTRL | Qt::Key_O)}, [this] { openWithDialog(); });
    a_.save = add("Save", {QKeySequence(Qt::CTRL | Qt::Key_S)}, [this] { save(); });
    a_.saveAs = add("Save As…", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}, [this] { saveAs(); });
    a_.exportAs = add("Export…", {QKeySequence(Qt::CTRL | Qt::Key_E)}, [this] { exportWithDialog(); });
    separator();
    a_.undo = add("Undo", {QKeySequence(Qt::CTRL | Qt::Key_Z)}, [this] { undo(); });
    a_.redo = add("Redo", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
                  [this] { redo(); });
    QUndoStack& stack = document_.undoStack();
    a_.undo->setEnabled(false);
    a_.redo->setEnabled(false);
    connect(&stack, &QUndoStack::canUndoChanged, a_.undo, &QAction::setEnabled);
    connect(&stack, &QUndoStack::canRedoChanged, a_.redo, &QAction::setEnabled);
    separator();
    a_.clear = add("Clear frame", {QKeySequence(Qt::Key_Delete)}, [this] { clearFrame(); });
    a_.invert = add("Invert frame", {QKeySequence(Qt::CTRL | Qt::Key_I)}, [this] { invertFrame(); });
    a_.shiftUp = add("Shift up", {QKeySequence(Qt::CTRL | Qt::Key_Up)}, [this] { shiftFrame(Shift::Up); });
    a_.shiftDown = add("Shift down", {QKeySequence(Qt::CTRL | Qt::Key_Down)}, [this] { shiftFrame(Shift::Down); });
    a_.shiftLeft = add("Shift left", {QKeySequence(Qt::CTRL | Qt::Key_Left)}, [this] { shiftFrame(Shift::Left); });
    a_.shiftRight = add("Shift right", {QKeySequence(Qt::CTRL | Qt::Key_Right)}, [this] { shiftFrame(Shift::Right); });
    a_.mirror = add("Mirror", {QKeySequence(Qt::CTRL | Qt::Key_M)}, [this] { mirrorFrame(); });
    a_.flip = add("Flip vertical", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M)}, [this] { flipFrame(); });
    a_.rotate = add("Rotate 90°", {QKeySequence(Qt::CTRL | Qt::Key_R)}, [this] { rotateFrame(); });
    a_.fill = add("Fill region", {QKeySequence(Qt::CTRL | Qt::Key_F)}, [this] { fillRegion(); });
    a_.insert = add("Insert empty frame after", {QKeySequence(Qt::Key_Insert)}, [this] { insertEmptyFrame(); });
    a_.remove = add("Delete frames", {QKeySequence(Qt::CTRL | Qt::Key_Delete)}, [this] { deleteFrame(); });
    a_.duration = add("Frame duration…", {QKeySequence(Qt::CTRL | Qt::Key_D)}, [this] { setFrameDuration(); });
    a_.text = add("Text…", {QKeySequence(Qt::CTRL | Qt::Key_T)}, [this] { textIntoFrames(); });
    separator();
    a_.selectFrames = add("Select frames…", {QKeySequence(Qt::CTRL | Qt::Key_A)}, [this] { selectFramesWithDialog(); });
    a_.extendBack =
        add("Select the frame before too", {QKeySequence(Qt::SHIFT | Qt::Key_PageUp)}, [this] { extendSelection(-1); });
    a_.extendOn =
        add("Select the next frame too", {QKeySequence(Qt::SHIFT | Qt::Key_PageDown)}, [this] { extendSelection(+1); });
    a_.copy = add("Copy frames", {QKeySequence(Qt::CTRL | Qt::Key_C)}, [this] { copyFrames(); });
    a_.cut = add("Cut frames", {QKeySequence(Qt::CTRL | Qt::Key_X)}, [this] { cutFrames(); });
    a_.paste = add("Paste frames", {QKeySequence(Qt::CTRL | Qt::Key_V)}, [this] { pasteFrames(); });
    a_.duplicate =
        add("Duplicate frames", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)}, [this] { duplicateFrames(); });
    // Whatever else joins the menu (the simulated panel's window) stands apart;
    // a menu hides a separator at its end.
    separator();
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setAcceptDrops(true);
}

void VudiWindow::load() {
    // AnimationState starts with editFrame 0 and every frame empty.
    line_.link.frame.rowFlags = {};
    c_.Shape1->setX0(kLampsX0);
    for (ClickCell* cell : c_.Label1) cell->setFrameStyle(QFrame::NoFrame);
    twips_.keepOuterWidth(*this, kOuterWidth);
    // Placed once narrowed: whether it fits on the screen is a matter of its final size.
    twips_.placeClientAt(*this, 10230, 7830);
    if (!withoutPanel_) line_.link.open();
    // The text is set before the items, and adding the first item would
    // otherwise replace it with "25".
    for (const char* p : kPeriods) c_.Combo1->addItem(p);
    c_.Combo1->setCurrentIndex(-1);
    c_.Combo1->setEditText(QString::number(kInitialPeriodMs));
}

void VudiWindow::redraw(int f) { c_.Shape1->redraw(state_.frame(f)); }

void VudiWindow::publishFrames() {
    // A copy of the whole store (49 kB) for every edit: an edit is a click.
    // Edits faster than the line takes them (a key held down) leave only the
    // newest copy waiting.
    auto frames = std::make_shared<const Animation>(state_.snapshot());
    handOver(platform::ContentKind::Shown, [this, frames] {
        line_.played.store() = frames->frames;
        line_.played.setEditFrame(frames->editFrame);
    });
}

void VudiWindow::retimeTimer1() {
    // While playing, the frame on the panel is shown for its own duration
    // or the period; a timer that keeps its interval keeps its pace.
    const int ms = line_.played.playing() ? line_.played.shownMs(line_.played.playFrame()) : line_.played.periodMs();
    if (line_.timer1->interval() != ms) line_.timer1->setInterval(ms);
}

void VudiWindow::showFrameNumber(int f) { c_.Label2->setText(QString::number(f)); }

// The frame number and the lamps follow the frame being edited.
void VudiWindow::showEditFrame() {
    showFrameNumber(state_.editFrame());
    redraw(state_.editFrame());
}

// Every edit goes through the document, and every change of the frames
// takes the one way after it (framesChanged): the handlers below only say
// what the edit is, and show the frame number where the edit moves it.
void VudiWindow::Label1_Click(int k) { document_.toggleCell(k); }

// Moving between frames changes no frame, but the end of the playback loop.
void VudiWindow::ComndNext_Click() {
    clearSelection();
    state_.nextFrame();
    publishFrames();
    showEditFrame();
}

void VudiWindow::ComndPrev_Click() {
    clearSelection();
    state_.previousFrame();
    publishFrames();
    showEditFrame();
}

void VudiWindow::ComndNowNext_Click() {
    clearSelection();
    document_.newFrameAsCopy();
    showFrameNumber(state_.editFrame());
}

void VudiWindow::ComndPUSK_Click() {
    // The window's copy keeps whether it plays (opening a file stops
    // playback first); the line's copy, Timer1 and the scan change together
    // on the line's side.
    state_.startStop();
    c_.ComndPUSK->setText(QString::fromUtf8(state_.playing() ? kStop : kStart));
    if (playingWatcher_) playingWatcher_(state_.playing());
    onLine([this] {
        line_.played.startStop();
        retimeTimer1();
        if (line_.played.playing())
            line_.timer1->start();
        else
            line_.timer1->stop();
        // A lost port has been reported once; starting the scan again would
        // only fail and report it again on every press. Playback goes on on
        // the lamps, as it does without the panel.
        if (hasLostPort() || withoutPanel_) return;
        line_.scan.start(
            std::make_unique<panel::FunctionContent>([this](int c) { return line_.played.playbackRows(c); }, false));
    });
}

void VudiWindow::Timer1_Timer() {
    // On the line's side: the panel moves on now; the lamps and the frame
    // number show the frame just played once the window gets to it.
    const int shown = line_.played.frameStep();
    // The panel shows the next frame from now on, for its own duration.
    retimeTimer1();
    onWindow([this, shown, picture = line_.played.frame(shown)] {
        showFrameNumber(shown);
        c_.Shape1->redraw(picture);
    });
}

void VudiWindow::Combo1_Click(int index) {
    bool ok = false;
    const int ms = c_.Combo1->itemText(index).toInt(&ok);
    if (ok && ms > 0) {
        periodOnLine_ = ms;
        document_.setPeriodMs(ms);
        handOver(platform::ContentKind::Pace, [this, ms] {
            line_.played.setPeriodMs(ms);
            retimeTimer1();
        });
    }
}

void VudiWindow::showDocument() {
    // Undo, redo and opening may have moved any frame: the selection ends.
    clearSelection();
    showEditFrame();
    const int period = state_.periodMs();
    if (periodOnLine_ != period) {
        periodOnLine_ = period;
        handOver(platform::ContentKind::Pace, [this, period] {
            line_.played.setPeriodMs(period);
            retimeTimer1();
        });
        c_.Combo1->setEditText(QString::number(period));
    }
}

void VudiWindow::stopPlayback() {
    if (state_.playing()) ComndPUSK_Click();
}

void VudiWindow::openWithDialog() { files_.openWithDialog(); }
bool VudiWindow::openFile(const QString& path) { return files_.openFile(path); }
bool VudiWindow::save() { return files_.save(); }
bool VudiWindow::saveAs() { return files_.saveAs(); }
void VudiWindow::exportWithDialog() { files_.exportWithDialog(); }

void VudiWindow::undo() {
    document_.undo();
    showDocument();
}

void VudiWindow::redo() {
    document_.redo();
    showDocument();
}

// The frame operations act on the selection when it holds several frames
// (rotating a range twice turns each of its frames twice, so the selection
// stays), else on the frame being edited. The lamps follow through
// framesChanged.
FrameRange VudiWindow::operatedFrames() const {
    const FrameRange r = selectedFrames();
    return r.count() > 1 ? r : FrameRange{state_.editFrame(), state_.editFrame()};
}

int VudiWindow::leadingFrame(FrameRange range) const {
    const int f = state_.editFrame();
    return f >= range.first && f <= range.last ? f : range.first;
}

void VudiWindow::clearFrame() { document_.clearFrames(operatedFrames()); }

void VudiWindow::invertFrame() { document_.invertFrames(operatedFrames()); }

void VudiWindow::shiftFrame(Shift direction) { document_.shiftFrames(operatedFrames(), direction); }

void VudiWindow::mirrorFrame() { document_.mirrorFrames(operatedFrames()); }

void VudiWindow::rotateFrame() { document_.rotateFrames(operatedFrames()); }

void VudiWindow::flipFrame() { document_.flipFrames(operatedFrames()); }

void VudiWindow::fillRegion() {
    // On a selection, each frame's own region of the cell under the pointer,
    // all turned to one state: the other state of that cell in the frame
    // being edited (in the first selected frame, when the frame being edited
    // is not among them). A frame whose cell is in that state already keeps
    // its cells, so a shape drawn over the cell in some frames is not wiped.
    const int k = cellUnderPointer_ >= 0 ? cellUnderPointer_ : 0;
    const FrameRange range = operatedFrames();
    document_.fillFrames(range, k, !state_.frame(leadingFrame(range))[std::size_t(k)]);
}

int VudiWindow::cellAt(QPoint inWindow) const {
    for (int k = 0; k < panel::kCells; ++k)
        if (c_.Label1[std::size_t(k)]->geometry().contains(inWindow)) return k;
    return -1;
}

void VudiWindow::startStroke(int k, Qt::KeyboardModifiers modifiers) {
    strokeTookRelease_ = false;
    Stroke s;
    s.kind = modifiers & Qt::ShiftModifier     ? Stroke::Line
             : modifiers & Qt::ControlModifier ? Stroke::Rectangle
                                               : Stroke::Free;
    s.start = s.last = k;
    // Paints, or erases when the first cell is lit.
    s.lit = !state_.frame(state_.editFrame())[std::size_t(k)];
    s.cells = {k};
    stroke_ = s;
}

void VudiWindow::moveStroke(QPoint inWindow) {
    const int k = cellAt(inWindow);
    if (!stroke_ || k < 0 || k == stroke_->last) return;
    Stroke& s = *stroke_;
    switch (s.kind) {
        case Stroke::Free:
            // Every cell between the last and this one: a quick drag skips none.
            for (int cell : lineCells(s.last, k)) s.cells.push_back(cell);
            break;
        case Stroke::Line: s.cells = lineCells(s.start, k); break;
        case Stroke::Rectangle: s.cells = rectangleCells(s.start, k); break;
    }
    s.last = k;
    s.moved = true;
    c_.Shape1->redraw(painted(state_.frame(state_.editFrame()), s.cells, s.lit));
}

void VudiWindow::endStroke() {
    if (!stroke_) return;
    const Stroke s = *stroke_;
    stroke_.reset();
    // A press and release on one cell is a click, which toggles it.
    if (!s.moved) return;
    strokeTookRelease_ = true;
    static const char* const names[] = {"Stroke", "Line", "Rectangle"};
    document_.paintCells(s.cells, s.lit, names[s.kind]);
}

void VudiWindow::insertEmptyFrame() {
    clearSelection();
    if (!document_.insertEmptyFrame()) {
        dialogs_.showError(this, state_.editFrame() == FrameStore::kLastFrame
                                     ? QString("There is no room after frame %1, the last one.").arg(state_.editFrame())
                                     : QString("Frame %1 holds lit cells: an inserted frame would push it out of the "
                                               "store. Delete a frame after this one first.")
                                           .arg(FrameStore::kLastFrame));
        return;
    }
    showFrameNumber(state_.editFrame());
}

void VudiWindow::deleteFrame() {
    const FrameRange range = selectedFrames();
    clearSelection();
    document_.deleteFrames(range);
    showFrameNumber(state_.editFrame());
}

void VudiWindow::framesChanged() {
    publishFrames();
    redraw(state_.editFrame());
}

void VudiWindow::textIntoFrames() {
    const auto choice = dialogs_.askText(this);
    if (!choice || choice->text.isEmpty()) return;
    const std::vector<FrameStore::Frame> frames = textFrames(choice->text, choice->layout);
    clearSelection();
    if (!document_.insertFrames(frames, "Text")) {
        const int room = roomFrom(state_.editFrame() + 1);
        const QString count = int(frames.size()) > FrameStore::kFrames
                                  ? QString("more than %1").arg(FrameStore::kFrames)
                                  : QString::number(frames.size());
        dialogs_.showError(this, QString("The text makes %1 frames; the store has room for %2 more (it holds %3 at "
                                         "most). Nothing was changed.")
                                     .arg(count)
                                     .arg(room)
                                     .arg(FrameStore::kFrames));
        return;
    }
    showFrameNumber(state_.editFrame());
}

void VudiWindow::setFrameDuration() {
    // The selected frames, at the duration of the frame being edited (of
    // the first selected, when it is not among them).
    const FrameRange range = selectedFrames();
    const auto choice =
        dialogs_.askDuration(this, {range.first, range.last, state_.store().durationMs(leadingFrame(range))});
    if (!choice) return;
    document_.setDurations(choice->first, choice->last, choice->ms);
}

FrameRange VudiWindow::selectedFrames() const {
    if (!selection_) return {state_.editFrame(), state_.editFrame()};
    return rangeBetween(selection_->anchor, selection_->end);
}

void VudiWindow::select(int anchor, int end) {
    auto held = [](int f) { return std::clamp(f, 0, int(FrameStore::kLastFrame)); };
    selection_ = Selection{held(anchor), held(end)};
    showSelection();
}

void VudiWindow::clearSelection() {
    selection_.reset();
    showSelection();
}

void VudiWindow::showSelection() {
    const FrameRange r = selectedFrames();
    selectionView_->showRange(r);
}

void VudiWindow::selectFramesWithDialog() {
    const auto choice = dialogs_.askFrames(this, selectedFrames());
    if (!choice) return;
    select(choice->first, choice->last);
}

void VudiWindow::extendSelection(int delta) {
    // The selection's moving end goes one frame on or back, and the frame
    // being edited with it, so that the lamps show the frame just taken in.
    const int anchor = selection_ ? selection_->anchor : state_.editFrame();
    const int end =
        std::clamp((selection_ ? selection_->end : state_.editFrame()) + delta, 0, int(FrameStore::kLastFrame));
    select(anchor, end);
    state_.setEditFrame(end);
    publishFrames();
    showEditFrame();
}

void VudiWindow::copyFrames() {
    const FrameRange range = selectedFrames();
    clipboard_ = copiedFrames(state_.store(), range);
    // The desktop's clipboard gets them as a .vudi file of their own, which
    // another Vudi pastes and a text editor shows.
    Animation a;
    insertFramesAt(a.frames, 0, clipboard_);
    a.editFrame = static_cast<std::int16_t>(range.count() - 1);
    a.periodMs = state_.periodMs();
    clipboardText_ = QString::fromUtf8(animationToJson(a));
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(clipboardText_);
}

void VudiWindow::cutFrames() {
    copyFrames();
    const FrameRange range = selectedFrames();
    clearSelection();
    document_.deleteFrames(range, range.count() == 1 ? "Cut frame" : "Cut frames");
    showFrameNumber(state_.editFrame());
}

FrameRun VudiWindow::framesToPaste() const {
    const QClipboard* c = QGuiApplication::clipboard();
    const QString text = c ? c->text() : QString();
    if (text.isEmpty() || text == clipboardText_ || text.size() > kLargestFileBytes || !text.contains(kFileFormat))
        return clipboard_;
    const ReadOutcome read = animationFromJson(text.toUtf8());
    if (!read.animation) return clipboard_;
    return copiedFrames(read.animation->frames, {0, read.animation->usedFrames() - 1});
}

int VudiWindow::roomFrom(int at) const {
    return FrameStore::kFrames - std::max(state_.store().lastUsedFrame() + 1, at);
}

QString VudiWindow::noRoomMessage(const QString& what, int n, int at) const {
    if (at > FrameStore::kLastFrame)
        return QString("%1: there is no room after frame %2, the last one. Nothing was changed.")
            .arg(what)
            .arg(FrameStore::kLastFrame);
    const int room = roomFrom(at);
    return QString(
               "%1: %2 after frame %3 would not fit; the store has room for %4 more (it holds %5 frames at "
               "most). Nothing was changed.")
        .arg(what)
        .arg(n == 1 ? QString("1 frame") : QString("%1 frames").arg(n))
        .arg(at - 1)
        .arg(room)
        .arg(FrameStore::kFrames);
}

void VudiWindow::pasteFrames() {
    const FrameRun run = framesToPaste();
    if (run.empty()) {
        dialogs_.showError(this, "Paste: nothing has been copied yet; select frames and copy them first (Ctrl+C).");
        return;
    }
    const int at = state_.editFrame() + 1;
    if (!document_.insertRun(run, "Paste frames")) {
        dialogs_.showError(this, noRoomMessage("Paste", int(run.size()), at));
        return;
    }
    select(at, state_.editFrame());
    showFrameNumber(state_.editFrame());
}

void VudiWindow::duplicateFrames() {
    const FrameRange range = selectedFrames();
    if (!document_.duplicateFrames(range)) {
        dialogs_.showError(this, noRoomMessage("Duplicate", range.count(), range.last + 1));
        return;
    }
    select(range.last + 1, state_.editFrame());
    showFrameNumber(state_.editFrame());
}

void VudiWindow::documentChanged() {
    if (files_.recovery() && !recoveryTimer_->isActive()) recoveryTimer_->start();
}

void VudiWindow::closeEvent(QCloseEvent* e) {
    if (!finished() && !files_.readyToClose()) {
        e->ignore();
        return;
    }
    ProgramWindow::closeEvent(e);
}

void VudiWindow::dragEnterEvent(QDragEnterEvent* e) {
    const QList<QUrl> urls = e->mimeData()->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile()) e->acceptProposedAction();
}

void VudiWindow::dropEvent(QDropEvent* e) {
    const QList<QUrl> urls = e->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    e->acceptProposedAction();
    openFile(urls.first().toLocalFile());
}

void VudiWindow::step() { line_.scan.runColumn(); }

void VudiWindow::setDimming(const panel::Dimming& dimming) {
    onLine([this, dimming] { line_.scan.setDimming(dimming, line().pump().clock()); });
}

std::string VudiWindow::onPortLost(const platform::PortError& error) {
    // The scan has stopped; the frames and the editor stay as they are, and
    // Пуск plays on the lamps alone. The frames go to the panel again only
    // from a new start, so they are to be saved first.
    return platform::lostPortMessage("panel", error, "The panel has stopped",
                                     "the frames drawn so far are kept and can still be edited and played here; "
                                     "save them (Ctrl+S), then start Vudi again once the device is back");
}

void VudiWindow::end() {
    line_.scan.stop();
    line_.timer1->stop();
    if (!withoutPanel_) line_.link.close();
}

void VudiWindow::endWindow() {
    recoveryTimer_->stop();
    startTimer_->stop();
    files_.end();
}

}  // namespace animation
