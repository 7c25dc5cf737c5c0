#include "animation/animation_state.h"

#include <algorithm>
#include <stdexcept>

namespace animation {

void AnimationState::moveEditFrame(int delta) {
    // Computed in int and clamped before it is stored: the 16-bit frame
    // number never holds a value outside the store.
    const int next = std::clamp(int(editFrame_) + delta, 0, int(FrameStore::kLastFrame));
    editFrame_ = static_cast<std::int16_t>(next);
}

void AnimationState::toggleCell(int k) {
    if (k < 0 || k >= panel::kCells) throw std::out_of_range("cell number outside 0..48");
    store_.setCell(editFrame_, k, !store_.cell(editFrame_, k));
}

void AnimationState::setEditFrame(int f) {
    editFrame_ = static_cast<std::int16_t>(std::clamp(f, 0, int(FrameStore::kLastFrame)));
}

void AnimationState::replace(const Animation& a) {
    store_ = a.frames;
    setEditFrame(a.editFrame);
    periodMs_ = a.periodMs;
}

void AnimationState::nextFrame() { moveEditFrame(+1); }

void AnimationState::previousFrame() { moveEditFrame(-1); }

void AnimationState::newFrameAsCopy() {
    moveEditFrame(+1);
    // editFrame is at least 1 here: even from frame 0 the step above moved on.
    store_.frame(editFrame_) = store_.frame(editFrame_ - 1);
    store_.setDurationMs(editFrame_, store_.durationMs(editFrame_ - 1));
}

void AnimationState::startStop() {
    playing_ = !playing_;
    if (!playing_) playFrame_ = 0;
}

int AnimationState::frameStep() {
    const int shown = playFrame_;
    int next = shown + 1;
    if (next > editFrame_) next = 0;
    playFrame_ = static_cast<std::int16_t>(next);
    return shown;
}

panel::RowFlags AnimationState::playbackRows(int column) const {
    panel::RowFlags rows{};
    const FrameStore::Frame& f = store_.frame(playFrame_);
    for (int j = 0; j < panel::kRows; ++j) rows[j] = f.at(static_cast<std::size_t>(panel::kRows * column + j));
    return rows;
}

}  // namespace animation
