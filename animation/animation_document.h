#pragma once
// The animation as a document: every change to the frames as one undoable
// step on a QUndoStack (cell clicks, "|>", the frame operations, opening a
// file), the file it belongs to, and whether it differs from that file.
// Moving between frames changes nothing and is no step; undo and redo go
// back to the frame their step changed.

#include <QString>
#include <QUndoStack>
#include <functional>

#include "animation/animation_state.h"
#include "animation/frame_operations.h"

namespace animation {

class AnimationDocument {
public:
    // Undo goes this many steps back at most: a step over the whole store
    // holds about 100 kB, and a key held down makes 30 a second.
    static constexpr int kUndoSteps = 1000;

    explicit AnimationDocument(AnimationState& state);
    // The stack clears itself on the way out; nobody is told of that.
    ~AnimationDocument() { QObject::disconnect(indexChanged_); }
    AnimationDocument(const AnimationDocument&) = delete;
    AnimationDocument& operator=(const AnimationDocument&) = delete;

    AnimationState& state() { return state_; }
    const AnimationState& state() const { return state_; }
    QUndoStack& undoStack() { return stack_; }

    void toggleCell(int k);
    void newFrameAsCopy();
    // The frame operations on the frame being edited.
    void clearFrame() { clearFrames(editedAlone()); }
    void invertFrame() { invertFrames(editedAlone()); }
    void shiftFrame(Shift direction) { shiftFrames(editedAlone(), direction); }
    void mirrorFrame() { mirrorFrames(editedAlone()); }
    void rotateFrame() { rotateFrames(editedAlone()); }
    void flipFrame() { flipFrames(editedAlone()); }
    // The same on every frame of range.first … range.last (held to the
    // store), one step for them all: undo gives every frame back its cells,
    // redo makes the change again. Durations stay as they are, and so does
    // the frame being edited (undo and redo go back to it).
    void clearFrames(FrameRange range);
    void invertFrames(FrameRange range);
    void shiftFrames(FrameRange range, Shift direction);
    void mirrorFrames(FrameRange range);
    void rotateFrames(FrameRange range);
    void flipFrames(FrameRange range);
    // A fill on several frames: in each frame of the range, the region of
    // cell k as that frame has it (the cells like k that k reaches) becomes
    // lit or put out. One state for all of them, as a stroke has: a frame
    // whose cell k is in that state already stays as it is. One step.
    void fillFrames(FrameRange range, int k, bool lit);
    // A stroke, a line, a rectangle or a fill: `cells` of the frame being
    // edited lit or put out, one step.
    void paintCells(const std::vector<int>& cells, bool lit, const QString& what);
    // False, and nothing changes, when frame 1000 holds lit cells (it would
    // fall out of the store) or editFrame is 1000. Moves on to the new frame.
    bool insertEmptyFrame();
    // The frame being edited goes, the later frames move down.
    void deleteFrame();
    // Frames range.first … range.last (held to the store) go at once, one
    // step; editFrame moves to range.first, which shows the frame after them.
    void deleteFrames(FrameRange range, const QString& what = QString());
    // Frames first … last (clamped to the store, last no earlier than
    // first) are shown for `ms` each, held to 25 … 10,000; 0: for the frame
    // period again. One step.
    void setDurations(int first, int last, int ms);
    // New frames after the frame being edited (the later ones move up);
    // editFrame moves to the last of them, so that Пуск plays them. False,
    // and nothing changes, when lit frames would fall out of the store.
    bool insertFrames(const std::vector<FrameStore::Frame>& frames, const QString& what);
    // The same for frames with their durations (a paste).
    bool insertRun(const FrameRun& run, const QString& what);
    // A copy of frames range.first … range.last (held to the store), with
    // their durations, right after them; editFrame moves to the last of the
    // copy. False, and nothing changes, when lit frames would fall out.
    bool duplicateFrames(FrameRange range);

    // Opening a file, importing a picture, restoring a recovered copy: the
    // frames, editFrame and the period at once, and the file they belong to
    // (empty for a picture, which saving must not overwrite).
    void replace(const Animation& a, const QString& path, const QString& what);
    // Opening at start: nothing to go back to, and nothing to undo.
    void openAtStart(const Animation& a, const QString& path);

    // A period chosen from the list: no step of its own, but a change the
    // file does not hold yet.
    void setPeriodMs(int ms);

    void undo() { stack_.undo(); }
    void redo() { stack_.redo(); }

    const QString& path() const { return path_; }
    // The frames or the period differ from the file at path() (with no file:
    // from the empty store Vudi starts with). What they hold counts, not the
    // steps that led there: a cell clicked twice, or an edit undone, leaves
    // nothing unsaved.
    bool modified() const { return state_.periodMs() != savedPeriodMs_ || !(state_.store() == savedFrames_); }
    // The file at `path` now holds what the document holds.
    void markSaved(const QString& path);

    // Called after every change to the frames or the frame edited: an edit,
    // an undo or redo, an open. Before onChange.
    std::function<void()> onFramesChange;
    // Called after every change to the frames, the period or the file.
    std::function<void()> onChange;

private:
    class FrameCommand;
    class RangeCommand;
    class InsertCommand;
    class DeleteCommand;
    class DurationCommand;
    class ReplaceCommand;

    bool insertAt(int at, const FrameRun& run, const QString& what);
    FrameRange editedAlone() const { return {state_.editFrame(), state_.editFrame()}; }
    // `change` made to each frame of the range, as one step named `one`
    // (a single frame) or `several`.
    void pushRangeCommand(FrameRange range, const char* one, const char* several,
                          const std::function<FrameStore::Frame(const FrameStore::Frame&)>& change);
    void pushFrameCommand(const QString& text, int changedFrame, std::function<void(AnimationState&)> apply);
    void framesChanged();
    void changed();

    AnimationState& state_;
    QUndoStack stack_;
    QMetaObject::Connection indexChanged_;
    QString path_;
    int savedPeriodMs_;
    FrameStore savedFrames_;
};

}  // namespace animation
