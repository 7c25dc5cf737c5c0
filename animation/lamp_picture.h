#pragma once
// Frames drawn as the lamps look in the window at 96 dpi: round lamps of
// 255 twips (17 px) at a pitch of 360 twips (24 px), yellow when lit, in the
// grey of the form when not, outlined in black. The colours are fixed, so an
// export looks the same whatever the desktop's colours.

#include <QColor>
#include <QImage>

#include "animation/frame_store.h"

namespace animation::lamp_picture {

constexpr int kLamp = 17;
constexpr int kPitch = 24;
constexpr int kMargin = 8;
// One frame's picture is square.
constexpr int kFrameSide = 2 * kMargin + (panel::kColumns - 1) * kPitch + kLamp;

inline QColor background() { return QColor(240, 240, 240); }
inline QColor lit() { return QColor(255, 255, 0); }
inline QColor unlit() { return background(); }
inline QColor outline() { return QColor(0, 0, 0); }

// Frames first … first + count - 1 in rows of `columns` frames, left to
// right and top to bottom (0: all in one row), as an 8-bit indexed picture
// (index 0 is the background). Places after the last frame in its row stay
// background, without lamps, so a reader can tell where the frames end.
// Without antialiasing it holds four colours or fewer, as a GIF's palette
// wants.
QImage frames(const FrameStore& store, int first, int count, bool antialiased, int columns = 0);

// Frames in a square-ish grid: 1001 frames are 32 x 32 places, 5664 px a
// side, well inside what picture viewers open (ImageMagick refuses more than
// 16384 px either way).
int gridColumns(int count);

// Where lamp (column, row) of the frame at grid place (x, y) has its top-left corner.
inline int lampLeft(int placeX, int column) { return placeX * kFrameSide + kMargin + column * kPitch; }
inline int lampTop(int placeY, int row) { return placeY * kFrameSide + kMargin + row * kPitch; }

}  // namespace animation::lamp_picture
