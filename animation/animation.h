#pragma once
// One animation as a whole, as a file holds it and as opening, undoing an
// open or restoring after a crash puts it back: the frames, the frame being
// edited (the end of the playback loop) and the frame period.

#include <algorithm>
#include <cstdint>

#include "animation/frame_store.h"

namespace animation {

// The frame periods the period box offers; a file may hold any whole number
// of milliseconds between the shortest and the longest.
constexpr int kShortestPeriodMs = 25;
constexpr int kLongestPeriodMs = 400;
constexpr int kInitialPeriodMs = 100;

struct Animation {
    FrameStore frames;
    std::int16_t editFrame = 0;
    int periodMs = kInitialPeriodMs;

    // Frames 0 … the last frame that holds a lit cell (or a duration of its
    // own) or editFrame, whichever is later: what a file and an export hold.
    int usedFrames() const { return std::max(frames.lastUsedFrame(), int(editFrame)) + 1; }
    // How long frame f is shown: its own duration, or the period.
    int shownMs(int f) const { return frames.durationMs(f) > 0 ? frames.durationMs(f) : periodMs; }

    bool operator==(const Animation&) const = default;
};

}  // namespace animation
