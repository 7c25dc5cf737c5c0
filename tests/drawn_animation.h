#pragma once
// An animation drawn by a rule: `frames` frames whose cell k of frame f is
// lit where `lit(f, k)` says, edited at `editFrame`, at `period` ms.

#include <functional>

#include "animation/animation.h"

namespace testing_support {

inline animation::Animation drawn(int frames, int editFrame, int period, const std::function<bool(int f, int k)>& lit) {
    animation::Animation a;
    for (int f = 0; f < frames; ++f)
        for (int k = 0; k < panel::kCells; ++k) a.frames.setCell(f, k, lit(f, k));
    a.editFrame = static_cast<std::int16_t>(editFrame);
    a.periodMs = period;
    return a;
}

}  // namespace testing_support
