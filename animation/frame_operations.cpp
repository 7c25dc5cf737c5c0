/*
 * Edits single frames, finds the cells that drawing tools touch, and inserts, copies and deletes
 * runs of frames in a store. The frame functions return a new frame and leave their argument as it
 * was. Cells are numbered down each column, 7 * column + row, with column 0 at the left and row 0
 * at the top. The run functions keep the store's fixed length: frames move along inside it, each
 * together with its duration.
 */
#include "animation/frame_operations.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

namespace animation {
namespace {

constexpr int kN = panel::kRows;  // the panel is square: 7 columns of 7 rows

bool at(const FrameStore::Frame& f, int column, int row) { return f[std::size_t(kN * column + row)]; }

// Throws for a bad frame number, which is a caller's mistake; a store without room is reported by
// returning false instead.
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

// Cells pushed over one edge come back at the opposite one. Adding kN before the remainder keeps
// it from going negative: Up takes row 0 to (0 - 1 + 7) % 7 = 6.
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

// Swaps left and right: column 0 becomes column 6, rows stay.
FrameStore::Frame mirrored(const FrameStore::Frame& f) {
    FrameStore::Frame out{};
    for (int c = 0; c < kN; ++c)
        for (int r = 0; r < kN; ++r) out[std::size_t(kN * (kN - 1 - c) + r)] = at(f, c, r);
    return out;
}

// A quarter turn clockwise: the top left cell (column 0, row 0) goes to column 6, row 0, the top
// right.
FrameStore::Frame rotated(const FrameStore::Frame& f) {
    FrameStore::Frame out{};
    for (int c = 0; c < kN; ++c)
        for (int r = 0; r < kN; ++r) out[std::size_t(kN * (kN - 1 - r) + c)] = at(f, c, r);
    return out;
}

// Swaps top and bottom: row 0 becomes row 6, columns stay.
FrameStore::Frame flipped(const FrameStore::Frame& f) {
    FrameStore::Frame out{};
    for (int c = 0; c < kN; ++c)
        for (int r = 0; r < kN; ++r) out[std::size_t(kN * c + (kN - 1 - r))] = at(f, c, r);
    return out;
}

// Bresenham's line, both ends included, in order from the first. From 0 to 15, two columns right
// and one row down, it gives 0, 8, 15. Equal ends give one cell.
std::vector<int> lineCells(int from, int to) {
    int c0 = from / kN, r0 = from % kN;
    const int c1 = to / kN, r1 = to % kN;
    const int dc = std::abs(c1 - c0), dr = -std::abs(r1 - r0);
    const int sc = c0 < c1 ? 1 : -1, sr = r0 < r1 ? 1 : -1;
    int error = dc + dr;
    std::vector<int> cells;
    for (;;) {
        cells.push_back(kN * c0 + r0);
        if (c0 == c1 && r0 == r1) break;
        // Taken once for both tests: the first one changes error, and the second must still see
        // the old value for a diagonal step.
        const int e2 = 2 * error;
        if (e2 >= dr) {
            error += dr;
            c0 += sc;
        }
        if (e2 <= dc) {
            error += dc;
            r0 += sr;
        }
    }
    return cells;
}

// The outline only, from any two opposite corners. Corners 0 and 16 give the eight cells around 8.
// A rectangle one cell wide becomes a line, with no cell listed twice.
std::vector<int> rectangleCells(int corner, int opposite) {
    const int cLo = std::min(corner / kN, opposite / kN), cHi = std::max(corner / kN, opposite / kN);
    const int rLo = std::min(corner % kN, opposite % kN), rHi = std::max(corner % kN, opposite % kN);
    std::vector<int> cells;
    for (int c = cLo; c <= cHi; ++c)
        for (int r = rLo; r <= rHi; ++r)
            if (c == cLo || c == cHi || r == rLo || r == rHi) cells.push_back(kN * c + r);
    return cells;
}

// The cells joined to k by their sides that share its state, lit or dark, in rising order;
// diagonal contact does not join.
std::vector<int> regionCells(const FrameStore::Frame& f, int k) {
    const bool state = f.at(std::size_t(k));
    std::vector<int> cells, todo{k};
    std::array<bool, panel::kCells> seen{};
    seen[std::size_t(k)] = true;
    while (!todo.empty()) {
        const int at = todo.back();
        todo.pop_back();
        cells.push_back(at);
        const int c = at / kN, r = at % kN;
        const int next[4][2] = {{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}};
        for (const auto& n : next) {
            // Column and row are checked apart because numbers alone mislead: cells 6 and 7 follow
            // each other but lie at opposite ends of neighbouring columns.
            if (n[0] < 0 || n[0] >= kN || n[1] < 0 || n[1] >= kN) continue;
            const int m = kN * n[0] + n[1];
            if (seen[std::size_t(m)] || f[std::size_t(m)] != state) continue;
            // Marked when queued, not when taken out, so a cell reached from two sides is listed
            // once.
            seen[std::size_t(m)] = true;
            todo.push_back(m);
        }
    }
    std::sort(cells.begin(), cells.end());
    return cells;
}

FrameStore::Frame painted(const FrameStore::Frame& f, const std::vector<int>& cells, bool lit) {
    FrameStore::Frame out = f;
    for (int k : cells) out.at(std::size_t(k)) = lit;
    return out;
}

// One frame is a run of one: the single-frame forms only check the frame
// number on the way in.
bool canInsertEmptyFrameAfter(const FrameStore& store, int f) {
    checkFrameNumber(f);
    return canInsertFramesAt(store, f + 1, 1);
}

bool insertEmptyFrameAfter(FrameStore& store, int f) {
    checkFrameNumber(f);
    return insertFramesAt(store, f + 1, FrameRun{StoredFrame{}});
}

void deleteFrame(FrameStore& store, int f) { deleteFrames(store, {f, f}); }

namespace {

// Copies cells and duration; the source keeps its content until the caller overwrites or clears
// it.
void moveFrame(FrameStore& store, int to, int from) {
    store.frame(to) = store.frame(from);
    store.setDurationMs(to, store.durationMs(from));
}

}  // namespace

// Takes the two ends in either order and pulls them into the store, so the result always passes
// checkRange.
FrameRange rangeBetween(int a, int b) {
    a = std::clamp(a, 0, int(FrameStore::kLastFrame));
    b = std::clamp(b, 0, int(FrameStore::kLastFrame));
    return {std::min(a, b), std::max(a, b)};
}

namespace {

void checkRange(FrameRange r) {
    checkFrameNumber(r.first);
    checkFrameNumber(r.last);
    if (r.last < r.first) throw std::out_of_range("frame range ends before it starts");
}

}  // namespace

FrameRun copiedFrames(const FrameStore& store, FrameRange r) {
    checkRange(r);
    FrameRun run;
    run.reserve(std::size_t(r.count()));
    for (int f = r.first; f <= r.last; ++f) run.push_back({store.frame(f), store.durationMs(f)});
    return run;
}

bool canInsertFramesAt(const FrameStore& store, int at, int n) {
    // An empty run cannot be inserted, and the run must end inside the store.
    if (n < 1 || at < 0 || at + n > FrameStore::kFrames) return false;
    // The frames that would be pushed out of the store hold nothing.
    return store.lastUsedFrame() < FrameStore::kFrames - n;
}

bool insertFramesAt(FrameStore& store, int at, const FrameRun& run) {
    const int n = int(run.size());
    if (!canInsertFramesAt(store, at, n)) return false;
    // Runs from the top down so that each frame is read before it is overwritten. With at 5 and
    // two frames, the last move is 5 to 7.
    for (int g = FrameStore::kLastFrame; g >= at + n; --g) moveFrame(store, g, g - n);
    for (int i = 0; i < n; ++i) {
        store.frame(at + i) = run[std::size_t(i)].cells;
        store.setDurationMs(at + i, run[std::size_t(i)].durationMs);
    }
    return true;
}

void deleteFrames(FrameStore& store, FrameRange r) {
    checkRange(r);
    const int n = r.count();
    // Runs upward for the same reason, since here frames move down.
    for (int g = r.first; g + n <= FrameStore::kLastFrame; ++g) moveFrame(store, g, g + n);
    // The last n places still hold copies of moved frames, or the deleted ones, and are emptied.
    // Deleting all 1001 frames skips the loop above and clears everything here.
    for (int g = FrameStore::kFrames - n; g <= FrameStore::kLastFrame; ++g) {
        store.frame(g) = {};
        store.setDurationMs(g, 0);
    }
}

}  // namespace animation
