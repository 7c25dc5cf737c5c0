#pragma once
// The drawn animation: 1001 frames of 7 x 7 cells, cell k = 7 * column + row
// as on the lamps. The size is fixed for the life of the program, so no
// command can ever reach outside it once the frame number is clamped.

#include <algorithm>
#include <array>
#include <cstdint>

#include "panel/column_frame.h"

namespace animation {

// A frame may hold a duration of its own; frames without one are shown for
// the frame period.
constexpr int kShortestDurationMs = 25;
constexpr int kLongestDurationMs = 10000;

class FrameStore {
public:
    static constexpr int kFrames = 1001;
    static constexpr std::int16_t kLastFrame = kFrames - 1;
    using Frame = std::array<bool, panel::kCells>;

    // Frame and cell numbers outside the store throw std::out_of_range.
    const Frame& frame(int f) const { return frames_.at(static_cast<std::size_t>(f)); }
    Frame& frame(int f) { return frames_.at(static_cast<std::size_t>(f)); }
    bool cell(int f, int k) const { return frame(f).at(static_cast<std::size_t>(k)); }
    void setCell(int f, int k, bool lit) { frame(f).at(static_cast<std::size_t>(k)) = lit; }

    // Frame f's own duration in milliseconds; 0: none, the frame period.
    int durationMs(int f) const { return durations_.at(static_cast<std::size_t>(f)); }
    // Held to kShortestDurationMs … kLongestDurationMs; 0 takes it away.
    void setDurationMs(int f, int ms);
    bool hasDurations() const;

    // The last frame that holds a lit cell; -1 when every frame is empty.
    int lastLitFrame() const;
    // The last frame that holds a lit cell or a duration of its own.
    int lastUsedFrame() const;

    bool operator==(const FrameStore&) const = default;

private:
    std::array<Frame, kFrames> frames_{};
    std::array<std::uint16_t, kFrames> durations_{};
};

inline bool isEmpty(const FrameStore::Frame& f) {
    for (bool lit : f)
        if (lit) return false;
    return true;
}

inline void FrameStore::setDurationMs(int f, int ms) {
    durations_.at(static_cast<std::size_t>(f)) =
        static_cast<std::uint16_t>(ms <= 0 ? 0 : std::clamp(ms, kShortestDurationMs, kLongestDurationMs));
}

inline bool FrameStore::hasDurations() const {
    for (std::uint16_t d : durations_)
        if (d != 0) return true;
    return false;
}

inline int FrameStore::lastUsedFrame() const {
    for (int f = kLastFrame; f >= 0; --f)
        if (!isEmpty(frames_[static_cast<std::size_t>(f)]) || durations_[static_cast<std::size_t>(f)] != 0) return f;
    return -1;
}

inline int FrameStore::lastLitFrame() const {
    for (int f = kLastFrame; f >= 0; --f)
        if (!isEmpty(frames_[static_cast<std::size_t>(f)])) return f;
    return -1;
}

}  // namespace animation
