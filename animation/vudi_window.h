#pragma once
// Vudi's window: the click cells over the lamps, the frame number, the
// frame buttons, the period box and "Пуск". It holds no state of its own
// beyond the controls: the frames and frame numbers live in AnimationState,
// their undo steps and file in AnimationDocument, the file commands and
// recovery in VudiFiles. The file commands, undo and the frame operations
// come through shortcuts and the window's context menu, so the window keeps
// its layout.

#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "animation/animation_document.h"
#include "animation/animation_state.h"
#include "animation/image_import.h"
#include "animation/period_box.h"
#include "animation/recovery_store.h"
#include "animation/selection_view.h"
#include "animation/vudi_dialogs.h"
#include "animation/vudi_files.h"
#include "panel/panel_link.h"
#include "panel/panel_mirror.h"
#include "panel/scan_loop.h"
#include "platform/loop/event_pump.h"
#include "platform/qt/program_window.h"
#include "platform/qt/twips.h"
#include "platform/serial/serial_port.h"

class QAction;
class QPushButton;

namespace animation {

// A transparent cell over a lamp; a click on it toggles that cell.
class ClickCell final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();
    // A stroke: the left button pressed here, the pointer dragged (to a
    // point of the window) and the button released.
    void strokeStarted(Qt::KeyboardModifiers modifiers);
    void strokeMoved(QPoint inWindow);
    void strokeEnded();
    // The pointer came over the cell (the fill works on the region under it).
    void entered();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    // Without caption or border a transparent cell has nothing to draw; it
    // skips the label's painting, which every repaint of the lamps under the
    // 49 cells would otherwise run 49 times.
    void paintEvent(QPaintEvent* e) override {
        if (frameStyle() != QFrame::NoFrame || !text().isEmpty()) QLabel::paintEvent(e);
    }

private:
    bool pressed_ = false;
};

// What the window reaches beyond itself.
struct VudiSetup {
    // Null: the desktop's dialogs.
    std::shared_ptr<VudiDialogs> dialogs;
    // Where unsaved frames are kept for recovery; empty: they are not kept.
    QString recoveryFolder;
    // A file read before the window loads (`vudi FILE`), and its name.
    std::optional<OpenOutcome> opened;
    QString openedPath;
    // Without the panel: the port is never opened and nothing is sent;
    // Пуск plays on the lamps alone. Everything else works as usual.
    bool withoutPanel = false;
};

class VudiWindow final : public platform::ProgramWindow {
    Q_OBJECT
public:
    static constexpr int kInitialPeriodMs = animation::kInitialPeriodMs;

    // Builds the window and loads it, which opens the port. Throws PortError.
    VudiWindow(platform::SerialPort& port, platform::LoopSite site,
               const platform::Twips& twips = platform::Twips::forScreen(), VudiSetup setup = {});
    ~VudiWindow() override;

    // The scan runs from the first "Пуск" until the end (or until the port is lost).
    bool busy() const override { return line_.scan.running(); }
    void step() override;

    // The handlers, one per control and event. The controls' run on the
    // window's side; Timer1's on the line's.
    void Label1_Click(int k);
    void ComndNext_Click();
    void ComndPrev_Click();
    void ComndNowNext_Click();
    void ComndPUSK_Click();
    void Timer1_Timer();
    void Combo1_Click(int index);

    // Brightness and quiet hours of the panel, from the window's side.
    void setDimming(const panel::Dimming& dimming);
    // Told on the window's side each time playback starts or stops, by
    // "Пуск" or anything else (opening a file, closing).
    void watchPlaying(std::function<void(bool playing)> watcher) { playingWatcher_ = std::move(watcher); }

    // The commands of the context menu and the shortcuts.
    void openWithDialog();
    // Reads `path` and, when it is sound, replaces the frames (stopping
    // playback first). A bad file is reported and changes nothing.
    bool openFile(const QString& path);
    bool save();
    bool saveAs();
    void exportWithDialog();
    void undo();
    void redo();
    // The frame operations: on every selected frame while several are
    // selected (one undo step for them all; the selection stays), else on
    // the frame being edited.
    void clearFrame();
    void invertFrame();
    void shiftFrame(Shift direction);
    void mirrorFrame();
    void rotateFrame();
    void flipFrame();
    // The region of cells like the one under the pointer (or the last one
    // it was over) turns to the other state; on a selection, in each frame
    // its own region of that cell, to the state the frame being edited gives.
    void fillRegion();
    void insertEmptyFrame();
    void deleteFrame();
    // "Frame duration…": asks for the frames and how long each is shown.
    void setFrameDuration();
    // "Text…": a text laid into new frames after the frame being edited.
    void textIntoFrames();

    // The frames selected: from the frame where the selection started (the
    // dialog's from) to its other end; with none, the frame being edited
    // alone. A move with "<", ">" or "|>", and every command that moves
    // frames about, ends it; a tool window of its own shows it while it
    // holds more than one frame.
    FrameRange selectedFrames() const;
    const SelectionView& selectionView() const { return *selectionView_; }
    // "Select frames…": asks for from … to.
    void selectFramesWithDialog();
    // Shift+PgUp / Shift+PgDown: the frame being edited moves one back or
    // on, the selection stretching from where it started to there.
    void extendSelection(int delta);
    // The selected frames with their durations onto Vudi's clipboard (and
    // onto the desktop's, as the text of a .vudi file).
    void copyFrames();
    void cutFrames();
    // The frames copied go in after the frame being edited; they are
    // selected then, and the frame being edited is the last of them.
    void pasteFrames();
    // A copy of the selected frames right after them, selected then.
    void duplicateFrames();

    struct Commands {
        QAction* open = nullptr;
        QAction* save = nullptr;
        QAction* saveAs = nullptr;
        QAction* exportAs = nullptr;
        QAction* undo = nullptr;
        QAction* redo = nullptr;
        QAction* clear = nullptr;
        QAction* invert = nullptr;
        QAction* shiftUp = nullptr;
        QAction* shiftDown = nullptr;
        QAction* shiftLeft = nullptr;
        QAction* shiftRight = nullptr;
        QAction* mirror = nullptr;
        QAction* rotate = nullptr;
        QAction* flip = nullptr;
        QAction* fill = nullptr;
        QAction* insert = nullptr;
        QAction* remove = nullptr;
        QAction* duration = nullptr;
        QAction* text = nullptr;
        QAction* selectFrames = nullptr;
        QAction* extendBack = nullptr;
        QAction* extendOn = nullptr;
        QAction* copy = nullptr;
        QAction* cut = nullptr;
        QAction* paste = nullptr;
        QAction* duplicate = nullptr;
    };
    const Commands& commands() const { return a_; }

    struct Controls {
        std::array<ClickCell*, panel::kCells> Label1{};
        std::array<QLabel*, 2> Label3{};
        QLabel* Label2 = nullptr;
        QPushButton* ComndPrev = nullptr;
        QPushButton* ComndNext = nullptr;
        QPushButton* ComndNowNext = nullptr;
        QPushButton* ComndPUSK = nullptr;
        PeriodBox* Combo1 = nullptr;
        panel::PanelMirror* Shape1 = nullptr;
    };
    const Controls& controls() const { return c_; }
    // The line's side: read it there, or once the line has stopped.
    platform::Timer& timer1() { return *line_.timer1; }
    // The frames as the window's side edits them.
    AnimationState& state() { return state_; }
    // The line's side: the frames as they are played, and the frame played
    // (read it there, or once the line has stopped).
    const AnimationState& played() const { return line_.played; }
    AnimationDocument& document() { return document_; }
    // Null when nothing is kept for recovery.
    RecoveryStore* recovery() { return files_.recovery(); }
    // Started without the panel: the port is never opened.
    bool withoutPanel() const { return withoutPanel_; }

protected:
    // Closing the window asks first when frames not saved cannot be kept
    // for recovery either; a quit signal ends the program without asking.
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // The line's side: what the scan and the frame step read, and the timer
    // of the frame step. Its thread alone touches it (or the window's, when
    // the two share one); the window hands it changes with onLine().
    struct LineSide {
        LineSide(platform::SerialPort& port, platform::EventPump& pump) : link(port, pump) {}
        // The line's own copy: its frames and editFrame follow state_ through
        // publishFrames(); its playFrame and playing are the line's alone, so
        // no frame step can come between a press of Пуск and what it starts.
        AnimationState played;
        panel::PanelLink link;
        // The scan never paints: the lamps follow the frame step, not the panel.
        panel::ScanLoop scan{link, nullptr};
        std::unique_ptr<platform::Timer> timer1;
    };

    void end() override;
    void endWindow() override;
    std::string onPortLost(const platform::PortError& error) override;
    // The frames and editFrame as the window's side has them now, handed to
    // the line's side, where the scan and the frame step read them from the
    // end of the transfer in progress on.
    void publishFrames();
    // Strokes over the cells: shown on the lamps while drawn, one step when
    // the button is released.
    void startStroke(int k, Qt::KeyboardModifiers modifiers);
    void moveStroke(QPoint inWindow);
    void endStroke();
    int cellAt(QPoint inWindow) const;
    // The line's side: Timer1's interval after the frame on the panel has
    // changed or the period has.
    void retimeTimer1();
    void buildControls();
    void load();
    void redraw(int f);
    void showFrameNumber(int f);
    void showEditFrame();
    void buildActions();
    // After undo, redo and opening: the frame, its number and the period.
    void showDocument();
    void stopPlayback();
    // The one way after every change of the frames (an edit, undo, redo, an
    // open): the line gets the frames, the lamps show the frame edited.
    void framesChanged();
    // The selection is frames first … last (the order they were chosen in
    // kept: the anchor stays where Shift+PgUp/PgDown started).
    void select(int anchor, int end);
    void clearSelection();
    // What a frame operation acts on: the selection when it holds several
    // frames, else the frame being edited.
    FrameRange operatedFrames() const;
    // The frame of a range that speaks for it (the state a fill gives, the
    // duration offered): the frame being edited when it lies in the range,
    // else the first of the range.
    int leadingFrame(FrameRange range) const;
    // A selection of more than one frame shows in a tool window of its own.
    void showSelection();
    // What Paste inserts: the desktop's clipboard when it holds frames that
    // Vudi did not put there (another Vudi's), else Vudi's own.
    FrameRun framesToPaste() const;
    // How many new frames fit from frame `at` on: the store's room after
    // its last used frame (or after `at`, when that lies beyond it).
    int roomFrom(int at) const;
    // The message of a paste or a duplicate of `n` frames at `at` that the
    // store has no room for.
    QString noRoomMessage(const QString& what, int n, int at) const;
    // After every change of the document (the frames, the period, the file):
    // a recovery copy soon.
    void documentChanged();

    // The window's side: the frames as edited, their file and undo, the
    // controls, the recovery and start timers.
    struct Stroke {
        enum Kind { Free, Line, Rectangle } kind = Free;
        int start = -1, last = -1;
        bool lit = true;
        bool moved = false;
        std::vector<int> cells;
    };
    std::optional<Stroke> stroke_;
    // The release that ended a drawn stroke is no click.
    bool strokeTookRelease_ = false;
    int cellUnderPointer_ = -1;
    struct Selection {
        int anchor, end;
    };
    std::optional<Selection> selection_;
    SelectionView* selectionView_ = nullptr;
    // The frames copied last, and the text put on the desktop's clipboard with them.
    FrameRun clipboard_;
    QString clipboardText_;
    platform::Twips twips_;
    AnimationState state_;
    AnimationDocument document_{state_};
    VudiFiles files_;
    VudiDialogs& dialogs_;
    Commands a_;
    Controls c_;
    // Timer1's period as last handed to the line's side.
    int periodOnLine_ = kInitialPeriodMs;
    // Keeps the frames for recovery within a second of a change.
    std::unique_ptr<platform::Timer> recoveryTimer_;
    // Asks about frames left unsaved once the window shows.
    std::unique_ptr<platform::Timer> startTimer_;
    bool withoutPanel_ = false;
    std::function<void(bool)> playingWatcher_;
    LineSide line_;
};

}  // namespace animation
