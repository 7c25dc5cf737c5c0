/*
 * Turns edits of the frames into QUndoCommand objects on one QUndoStack. A command records what it
 * needs for the way back in its constructor; QUndoStack::push then calls redo() at once, so the
 * first run and a later redo take the same path. The stack's indexChanged signal then runs
 * onFramesChange and after it onChange, for a push, an undo and a redo alike. Opening at start,
 * choosing a period and marking as saved bypass the commands and call the callbacks themselves.
 * The commands hold references to the state or the document, which must outlive the stack.
 */
#include "animation/animation_document.h"

#include <algorithm>
#include <vector>

namespace animation {

// A change to one frame: redo applies it from the frame it was made on, undo
// puts that frame back as it was.
class AnimationDocument::FrameCommand final : public QUndoCommand {
public:
    // The old cells and duration are read here, before push runs redo(). Only changedFrame is
    // kept, so `apply` must not write to another frame: undo would not put that one back.
    FrameCommand(const QString& text, AnimationState& state, int changedFrame,
                 std::function<void(AnimationState&)> apply)
        : QUndoCommand(text),
          state_(state),
          from_(state.editFrame()),
          changed_(changedFrame),
          before_(state.frame(changedFrame)),
          beforeMs_(state.store().durationMs(changedFrame)),
          apply_(std::move(apply)) {}
    void redo() override {
        // The user may have moved to another frame since the undo, and the functions passed as
        // apply_ work on the frame being edited. Without going back to from_ first, a redo would
        // change the wrong frame.
        state_.setEditFrame(from_);
        apply_(state_);
    }
    void undo() override {
        state_.store().frame(changed_) = before_;
        state_.store().setDurationMs(changed_, beforeMs_);
        state_.setEditFrame(from_);
    }

private:
    AnimationState& state_;
    int from_, changed_;
    FrameStore::Frame before_;
    int beforeMs_;  // "|>" copies the duration too
    std::function<void(AnimationState&)> apply_;
};

// One change made to each frame of a range at once (an invert, a rotation, a
// fill of a selection): the cells before and after are kept frame by frame,
// so undo and redo give back exactly what each frame held. Durations are no
// part of it.
class AnimationDocument::RangeCommand final : public QUndoCommand {
public:
    // The range must already be in order and inside the store, as the loop indexes frames
    // directly; pushRangeCommand sees to that. `change` is called only here and not kept: redo
    // writes the stored results instead of working them out again.
    RangeCommand(const QString& text, AnimationState& state, FrameRange range,
                 const std::function<FrameStore::Frame(const FrameStore::Frame&)>& change)
        : QUndoCommand(text), state_(state), from_(state.editFrame()), first_(range.first) {
        for (int f = range.first; f <= range.last; ++f) {
            before_.push_back(state.frame(f));
            after_.push_back(change(before_.back()));
        }
    }
    void redo() override { put(after_); }
    void undo() override { put(before_); }

private:
    // Undo and redo differ only in which list they write. Entry i belongs to frame first_ + i, so
    // for a range 4 to 6 entry 2 goes to frame 6.
    void put(const std::vector<FrameStore::Frame>& frames) {
        for (std::size_t i = 0; i < frames.size(); ++i) state_.store().frame(first_ + int(i)) = frames[i];
        state_.setEditFrame(from_);
    }
    AnimationState& state_;
    int from_, first_;
    std::vector<FrameStore::Frame> before_, after_;
};

// New frames from frame `at` on, the later frames moved up: an empty frame,
// a paste, a duplicate, a text. Redo moves on to the last new frame, so that
// Пуск plays them; undo goes back to the frame edited before.
class AnimationDocument::InsertCommand final : public QUndoCommand {
public:
    InsertCommand(const QString& text, AnimationState& state, int at, FrameRun run)
        : QUndoCommand(text), state_(state), from_(state.editFrame()), at_(at), run_(std::move(run)) {}
    void redo() override {
        insertFramesAt(state_.store(), at_, run_);
        // Three frames put in at 5 take places 5, 6 and 7, and 5 + 3 - 1 = 7 becomes the frame
        // being edited.
        state_.setEditFrame(at_ + int(run_.size()) - 1);
    }
    // The last frames of the store were empty before the insertion (it is
    // refused otherwise), so taking the new frames out restores every frame.
    void undo() override {
        // The namespace is spelled out because inside this nested class a plain deleteFrames would
        // find the member of AnimationDocument, not the free function that works on a store.
        animation::deleteFrames(state_.store(), {at_, at_ + int(run_.size()) - 1});
        state_.setEditFrame(from_);
    }

private:
    AnimationState& state_;
    int from_, at_;
    FrameRun run_;
};

// Frames taken out, the later ones moved down; the frame being edited is the
// first place they left, which now shows the frame after them.
class AnimationDocument::DeleteCommand final : public QUndoCommand {
public:
    // The frames are copied out, durations included, while they are still in the store; redo()
    // takes them away as soon as the command is pushed.
    DeleteCommand(const QString& text, AnimationState& state, FrameRange range)
        : QUndoCommand(text),
          state_(state),
          from_(state.editFrame()),
          range_(range),
          removed_(copiedFrames(state.store(), range)) {}
    void redo() override {
        animation::deleteFrames(state_.store(), range_);
        state_.setEditFrame(range_.first);
    }
    // The last frames of the store are empty after a deletion: nothing falls
    // out on the way back.
    void undo() override {
        insertFramesAt(state_.store(), range_.first, removed_);
        state_.setEditFrame(from_);
    }

private:
    AnimationState& state_;
    int from_;
    FrameRange range_;
    FrameRun removed_;
};

// The durations of frames first … last, set or taken away at once.
class AnimationDocument::DurationCommand final : public QUndoCommand {
public:
    // The last frame is not stored: the length of before_ gives the number of frames. For first 3
    // and last 5 it has three entries, and redo and undo walk frames 3, 4 and 5.
    DurationCommand(AnimationState& state, int first, int last, int ms)
        : QUndoCommand("Frame duration"), state_(state), from_(state.editFrame()), first_(first), ms_(ms) {
        for (int f = first; f <= last; ++f) before_.push_back(state.store().durationMs(f));
    }
    void redo() override {
        for (int i = 0; i < int(before_.size()); ++i) state_.store().setDurationMs(first_ + i, ms_);
        state_.setEditFrame(from_);
    }
    void undo() override {
        // Redo gives all the frames one duration, but they may have had different ones, so each
        // gets its own back.
        for (int i = 0; i < int(before_.size()); ++i) state_.store().setDurationMs(first_ + i, before_[std::size_t(i)]);
        state_.setEditFrame(from_);
    }

private:
    AnimationState& state_;
    int from_, first_, ms_;
    std::vector<int> before_;
};

// Swaps the whole content, period included, together with the path it belongs to, so undoing an
// open also gives back the earlier file name. Both sides are kept as full copies, and before_ is
// taken at construction, ahead of the first redo().
class AnimationDocument::ReplaceCommand final : public QUndoCommand {
public:
    ReplaceCommand(const QString& text, AnimationDocument& doc, const Animation& after, const QString& afterPath)
        : QUndoCommand(text),
          doc_(doc),
          before_(doc.state_.snapshot()),
          beforePath_(doc.path_),
          after_(after),
          afterPath_(afterPath) {}
    void redo() override {
        doc_.state_.replace(after_);
        // indexChanged comes only after redo() has returned, so a listener to it finds the new
        // frames and the new path together.
        doc_.path_ = afterPath_;
    }
    void undo() override {
        doc_.state_.replace(before_);
        doc_.path_ = beforePath_;
    }

private:
    AnimationDocument& doc_;
    Animation before_;
    QString beforePath_;
    Animation after_;
    QString afterPath_;
};

// What the state holds at this moment becomes the saved content that modified() compares with.
AnimationDocument::AnimationDocument(AnimationState& state)
    : state_(state), savedPeriodMs_(state.periodMs()), savedFrames_(state.store()) {
    // QUndoStack accepts a limit only while it is empty, so this has to come before any push.
    stack_.setUndoLimit(kUndoSteps);
    // The connection has no receiver object that would end it, and the lambda holds `this`. The
    // handle is therefore kept for the destructor, which disconnects before stack_ is destroyed.
    indexChanged_ = QObject::connect(&stack_, &QUndoStack::indexChanged, [this] {
        framesChanged();
        changed();
    });
}

void AnimationDocument::framesChanged() {
    if (onFramesChange) onFramesChange();
}

void AnimationDocument::changed() {
    if (onChange) onChange();
}

void AnimationDocument::pushFrameCommand(const QString& text, int changedFrame,
                                         std::function<void(AnimationState&)> apply) {
    // The stack owns the command from here on, and the change has already been made when push
    // returns.
    stack_.push(new FrameCommand(text, state_, changedFrame, std::move(apply)));
}

void AnimationDocument::toggleCell(int k) {
    // Checked before a command exists, so a bad number leaves both the frames and the undo history
    // as they were.
    if (k < 0 || k >= panel::kCells) throw std::out_of_range("cell number outside 0..48");
    pushFrameCommand("Cell", state_.editFrame(), [k](AnimationState& s) { s.toggleCell(k); });
}

void AnimationDocument::newFrameAsCopy() {
    // The frame that changes is the next one, not the one being edited: from frame 4 it is frame 5
    // whose old content undo needs. On the last frame there is no next one, and the target stays
    // inside the store.
    const int target = std::min(state_.editFrame() + 1, int(FrameStore::kLastFrame));
    pushFrameCommand("New frame as a copy", target, [](AnimationState& s) { s.newFrameAsCopy(); });
}

void AnimationDocument::pushRangeCommand(FrameRange range, const char* one, const char* several,
                                         const std::function<FrameStore::Frame(const FrameStore::Frame&)>& change) {
    // Must come first: both the step's name, chosen by count(), and the loop in RangeCommand
    // depend on the corrected range.
    range = rangeBetween(range.first, range.last);
    stack_.push(new RangeCommand(range.count() == 1 ? one : several, state_, range, change));
}

void AnimationDocument::clearFrames(FrameRange range) {
    pushRangeCommand(range, "Clear frame", "Clear frames", [](const FrameStore::Frame&) { return cleared(); });
}

void AnimationDocument::invertFrames(FrameRange range) {
    pushRangeCommand(range, "Invert frame", "Invert frames", inverted);
}

void AnimationDocument::shiftFrames(FrameRange range, Shift direction) {
    pushRangeCommand(range, "Shift frame", "Shift frames",
                     [direction](const FrameStore::Frame& f) { return shifted(f, direction); });
}

void AnimationDocument::mirrorFrames(FrameRange range) {
    pushRangeCommand(range, "Mirror frame", "Mirror frames", mirrored);
}

void AnimationDocument::rotateFrames(FrameRange range) {
    pushRangeCommand(range, "Rotate frame", "Rotate frames", rotated);
}

void AnimationDocument::flipFrames(FrameRange range) { pushRangeCommand(range, "Flip frame", "Flip frames", flipped); }

void AnimationDocument::fillFrames(FrameRange range, int k, bool lit) {
    if (k < 0 || k >= panel::kCells) throw std::out_of_range("cell number outside 0..48");
    pushRangeCommand(range, "Fill", "Fill frames",
                     [k, lit](const FrameStore::Frame& f) { return painted(f, regionCells(f, k), lit); });
}

void AnimationDocument::paintCells(const std::vector<int>& cells, bool lit, const QString& what) {
    // All the numbers are checked before anything is painted, so one bad cell in a stroke refuses
    // the whole stroke.
    for (int k : cells)
        if (k < 0 || k >= panel::kCells) throw std::out_of_range("cell number outside 0..48");
    // The list is captured by value because a redo can run long after the caller's vector has
    // gone. editFrame() inside the lambda is the frame of the stroke, since FrameCommand::redo()
    // has just gone back to it.
    pushFrameCommand(what, state_.editFrame(), [cells, lit](AnimationState& s) {
        s.store().frame(s.editFrame()) = painted(s.frame(s.editFrame()), cells, lit);
    });
}

bool AnimationDocument::insertEmptyFrame() {
    return insertAt(state_.editFrame() + 1, FrameRun{StoredFrame{}}, "Insert empty frame");
}

void AnimationDocument::deleteFrame() { deleteFrames({state_.editFrame(), state_.editFrame()}); }

void AnimationDocument::deleteFrames(FrameRange range, const QString& what) {
    range = rangeBetween(range.first, range.last);
    // A name given by the caller wins; otherwise the size of the corrected range picks the
    // singular or the plural.
    stack_.push(new DeleteCommand(!what.isEmpty()      ? what
                                  : range.count() == 1 ? "Delete frame"
                                                       : "Delete frames",
                                  state_, range));
}

bool AnimationDocument::insertFrames(const std::vector<FrameStore::Frame>& frames, const QString& what) {
    FrameRun run;
    // Bare frames bring no duration; 0 leaves them to the animation's period.
    for (const FrameStore::Frame& f : frames) run.push_back({f, 0});
    return insertRun(run, what);
}

bool AnimationDocument::insertRun(const FrameRun& run, const QString& what) {
    return insertAt(state_.editFrame() + 1, run, what);
}

bool AnimationDocument::duplicateFrames(FrameRange range) {
    range = rangeBetween(range.first, range.last);
    // The copy is made before anything moves, so the range still names the right frames. For
    // frames 2 to 4 it goes in at 5, and frame 7 becomes the one edited.
    return insertAt(range.last + 1, copiedFrames(state_.store(), range), "Duplicate frames");
}

bool AnimationDocument::insertAt(int at, const FrameRun& run, const QString& what) {
    // The insertions all pass through here. Refusing before the push leaves no step behind, and
    // InsertCommand::undo() relies on no lit frame having fallen out at the end.
    if (!canInsertFramesAt(state_.store(), at, int(run.size()))) return false;
    stack_.push(new InsertCommand(what, state_, at, run));
    return true;
}

void AnimationDocument::setDurations(int first, int last, int ms) {
    first = std::clamp(first, 0, int(FrameStore::kLastFrame));
    // The corrected `first` is the lower bound here, so the order of these two lines matters. A
    // reversed pair such as 7 and 3 becomes 7 and 7, one frame.
    last = std::clamp(last, first, int(FrameStore::kLastFrame));
    stack_.push(new DurationCommand(state_, first, last, ms));
}

void AnimationDocument::replace(const Animation& a, const QString& path, const QString& what) {
    stack_.push(new ReplaceCommand(what, *this, a, path));
}

// The new content also becomes the saved content, so the document starts out unmodified.
void AnimationDocument::openAtStart(const Animation& a, const QString& path) {
    state_.replace(a);
    path_ = path;
    stack_.clear();
    savedPeriodMs_ = a.periodMs;
    savedFrames_ = a.frames;
    // Called outright because clearing a stack that is already empty emits no signal, and at start
    // there may have been no step yet.
    framesChanged();
    changed();
}

void AnimationDocument::setPeriodMs(int ms) {
    // Choosing the current period again tells nobody.
    if (ms == state_.periodMs()) return;
    state_.setPeriodMs(ms);
    // The frames stay the same, so only onChange is called. As no command is pushed, undo does not
    // bring the old period back.
    changed();
}

void AnimationDocument::markSaved(const QString& path) {
    path_ = path;
    savedPeriodMs_ = state_.periodMs();
    // A full copy, not a position in the history: modified() compares contents.
    savedFrames_ = state_.store();
    stack_.setClean();
    // setClean() does not move the stack's index, so the lambda in the constructor does not run
    // and the listeners must be told here.
    changed();
}

}  // namespace animation
