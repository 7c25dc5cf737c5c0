#pragma once
// The drawn animation: 1001 frames of 7 x 7 cells, cell k = 7 * column + row
// as on the lamps. The size is fixed for the life of the program, so no
// command can ever reach outside it once the frame number is clamped.

#include <array>
#include <cstdint>

#include "panel/column_frame.h"

namespace animation {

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

    // The last frame that holds a lit cell; -1 when every frame is empty.
    int lastLitFrame() const;

    bool operator==(const FrameStore&) const = default;

private:
    std::array<Frame, kFrames> frames_{};
};

inline bool isEmpty(const FrameStore::Frame& f) {
    for (bool lit : f)
        if (lit) return false;
    return true;
}

inline int FrameStore::lastLitFrame() const {
    for (int f = kLastFrame; f >= 0; --f)
        if (!isEmpty(frames_[static_cast<std::size_t>(f)])) return f;
    return -1;
}

}  // namespace animation
