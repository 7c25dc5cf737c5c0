#pragma once
// Everything Vudi knows apart from its window: the frames, the frame being
// edited, the frame being played, and the commands that move them. The
// window only forwards clicks and ticks here and paints what comes back.

#include <cstdint>

#include "animation/animation.h"
#include "animation/frame_store.h"
#include "panel/column_frame.h"

namespace animation {

class AnimationState {
public:
    // The frame being edited; also the last frame of the playback loop.
    std::int16_t editFrame() const { return editFrame_; }
    // The frame the scan sends to the panel.
    std::int16_t playFrame() const { return playFrame_; }
    bool playing() const { return playing_; }
    // The frame period last chosen from the list (or opened from a file).
    int periodMs() const { return periodMs_; }
    void setPeriodMs(int ms) { periodMs_ = ms; }

    const FrameStore& store() const { return store_; }
    FrameStore& store() { return store_; }
    const FrameStore::Frame& frame(int f) const { return store_.frame(f); }

    // Cell k of frame editFrame flips. Throws std::out_of_range for k outside 0..48.
    void toggleCell(int k);
    // ">": one frame on, no further than the last frame.
    void nextFrame();
    // "<": one frame back, no further than frame 0.
    void previousFrame();
    // "|>": one frame on, and that frame becomes a copy of the one before it
    // (its duration too).
    // At the last frame the number stays and frame 999 is copied over it.
    void newFrameAsCopy();

    // Undo and redo go back to the frame they change. Clamped to the store.
    void setEditFrame(int f);

    // The frames, editFrame and the period as one whole (a file, an undo of an
    // open, a recovered copy); playback is not part of it.
    Animation snapshot() const { return {store_, editFrame_, periodMs_}; }
    void replace(const Animation& a);

    // "Пуск" / "Стоп": stopping sends the panel back to frame 0.
    void startStop();
    // One Timer1 tick: returns the frame to show on the lamps and in the
    // frame number, then moves playFrame on, back to 0 after editFrame. The
    // scan reads playFrame afresh for every column, so the panel is already
    // on the next frame while the lamps show this one.
    int frameStep();
    // How long frame f is shown while playing: its own duration or the period.
    int shownMs(int f) const { return store_.durationMs(f) > 0 ? store_.durationMs(f) : periodMs_; }
    // The playback content of panel column c: rowFlags[j] = cell 7c + j of playFrame.
    panel::RowFlags playbackRows(int column) const;

private:
    void moveEditFrame(int delta);

    FrameStore store_;
    std::int16_t editFrame_ = 0;
    std::int16_t playFrame_ = 0;
    bool playing_ = false;
    int periodMs_ = kInitialPeriodMs;
};

}  // namespace animation
