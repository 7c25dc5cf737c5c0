#pragma once
// The frame operations of the context menu, on one frame or on the store.
// Shifts wrap around, so a shift never loses a lit cell and the opposite
// shift undoes it exactly; "|>" followed by a shift gives a frame that walks.

#include <vector>

#include "animation/frame_store.h"

namespace animation {

enum class Shift { Up, Down, Left, Right };

FrameStore::Frame cleared();
FrameStore::Frame inverted(const FrameStore::Frame& f);
FrameStore::Frame shifted(const FrameStore::Frame& f, Shift direction);
// Left and right change places: column c becomes column 6 - c.
FrameStore::Frame mirrored(const FrameStore::Frame& f);

// Frames carry their durations with them when they move.
// A quarter turn clockwise: the top row becomes the rightmost column.
FrameStore::Frame rotated(const FrameStore::Frame& f);
// Top and bottom change places: row r becomes row 6 - r.
FrameStore::Frame flipped(const FrameStore::Frame& f);

// The cells of a drawn shape, between two cells (k = 7 * column + row).
// A straight line from one to the other, every cell it passes (Bresenham).
std::vector<int> lineCells(int from, int to);
// The outline of the rectangle with these two corners.
std::vector<int> rectangleCells(int corner, int opposite);
// The region of cells in the state of cell k that k reaches through edges,
// each cell once.
std::vector<int> regionCells(const FrameStore::Frame& f, int k);
// Frame f with `cells` lit or put out.
FrameStore::Frame painted(const FrameStore::Frame& f, const std::vector<int>& cells, bool lit);

// An empty frame after frame f: frames f + 1 … 999 move up one. Frame 1000
// would fall out of the store, so the insertion is refused (false) while it
// holds a lit cell or a duration, and at frame 1000 itself.
bool canInsertEmptyFrameAfter(const FrameStore& store, int f);
bool insertEmptyFrameAfter(FrameStore& store, int f);
// Frame f goes; frames f + 1 … 1000 move down one, and frame 1000 is empty.
void deleteFrame(FrameStore& store, int f);

// Frames first … last, both ends included.
struct FrameRange {
    int first = 0, last = 0;
    int count() const { return last - first + 1; }
    bool operator==(const FrameRange&) const = default;
};
// The frames between two frame numbers, either way round, held to the store.
FrameRange rangeBetween(int a, int b);

// One frame as Copy takes it: its cells and its own duration (0: the period).
struct StoredFrame {
    FrameStore::Frame cells{};
    int durationMs = 0;
    bool operator==(const StoredFrame&) const = default;
};
using FrameRun = std::vector<StoredFrame>;

FrameRun copiedFrames(const FrameStore& store, FrameRange r);
// Room for `n` new frames from frame `at` on: the frames at … move up n, so
// the last n frames of the store must hold nothing (no lit cell, no
// duration) and the new ones must end within the store. False for n < 1.
bool canInsertFramesAt(const FrameStore& store, int at, int n);
// The run at frames at … at + n - 1, the later frames moved up; false, and
// nothing changes, when there is no room.
bool insertFramesAt(FrameStore& store, int at, const FrameRun& run);
// Frames r.first … r.last go; the later frames move down and the last
// r.count() frames of the store are empty.
void deleteFrames(FrameStore& store, FrameRange r);

}  // namespace animation
