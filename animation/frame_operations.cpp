#include "animation/frame_operations.h"

#include <stdexcept>

namespace animation {
namespace {

constexpr int kN = panel::kRows;  // the panel is square: 7 columns of 7 rows

bool at(const FrameStore::Frame& f, int column, int row) { return f[std::size_t(kN * column + row)]; }

void checkFrameNumber(int f) {
    if (f < 0 || f > FrameStore::kLastFrame) throw std::out_of_range("frame number outside 0..1000");
}

}  // namespace

FrameStore::Frame cleared() { return {}; }

FrameStore::Frame inverted(const FrameStore::Frame& f) {
    FrameStore::Frame out{};
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = !f[k];
    return out;
}

FrameStore::Frame shifted(const FrameStore::Frame& f, Shift direction) {
    int dc = 0, dr = 0;
    switch (direction) {
        case Shift::Up: dr = -1; break;
        case Shift::Down: dr = +1; break;
        case Shift::Left: dc = -1; break;
        case Shift::Right: dc = +1; break;
    }
    FrameStore::Frame out{};
    for (int c = 0; c < kN; ++c)
        for (int r = 0; r < kN; ++r) out[std::size_t(kN * ((c + dc + kN) % kN) + (r + dr + kN) % kN)] = at(f, c, r);
    return out;
}

FrameStore::Frame mirrored(const FrameStore::Frame& f) {
    FrameStore::Frame out{};
    for (int c = 0; c < kN; ++c)
        for (int r = 0; r < kN; ++r) out[std::size_t(kN * (kN - 1 - c) + r)] = at(f, c, r);
    return out;
}

bool canInsertEmptyFrameAfter(const FrameStore& store, int f) {
    checkFrameNumber(f);
    return f < FrameStore::kLastFrame && isEmpty(store.frame(FrameStore::kLastFrame)) &&
           store.durationMs(FrameStore::kLastFrame) == 0;
}

namespace {

void moveFrame(FrameStore& store, int to, int from) {
    store.frame(to) = store.frame(from);
    store.setDurationMs(to, store.durationMs(from));
}

}  // namespace

bool insertEmptyFrameAfter(FrameStore& store, int f) {
    if (!canInsertEmptyFrameAfter(store, f)) return false;
    for (int g = FrameStore::kLastFrame; g > f + 1; --g) moveFrame(store, g, g - 1);
    store.frame(f + 1) = {};
    store.setDurationMs(f + 1, 0);
    return true;
}

void deleteFrame(FrameStore& store, int f) {
    checkFrameNumber(f);
    for (int g = f; g < FrameStore::kLastFrame; ++g) moveFrame(store, g, g + 1);
    store.frame(FrameStore::kLastFrame) = {};
    store.setDurationMs(FrameStore::kLastFrame, 0);
}

void reinsertFrame(FrameStore& store, int f, const FrameStore::Frame& frame, int durationMs) {
    checkFrameNumber(f);
    for (int g = FrameStore::kLastFrame; g > f; --g) moveFrame(store, g, g - 1);
    store.frame(f) = frame;
    store.setDurationMs(f, durationMs);
}

}  // namespace animation
