#pragma once
// Exports of an animation, each holding frames 0 … the last that holds a lit
// cell or editFrame, whichever is later (what a file holds):
//   .h    a C header (C and C++) with the frames as bytes for a microcontroller;
//   .png  the frames side by side, drawn as the lamps look;
//   .gif  an animated GIF, one image a frame, each shown for the period, looping.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

#include "animation/animation.h"

namespace animation {

// The names in the header come from `baseName` ("wave" gives wave_frames,
// WAVE_FRAME_COUNT, WAVE_PERIOD_MS), made into C identifiers.
QByteArray exportHeader(const Animation& a, const QString& baseName);
QImage exportStrip(const Animation& a);
// GIF delays are whole hundredths of a second: frame i is shown until
// round((i + 1) * period / 10 ms), so a 25 ms period alternates 30 and 20 ms
// and the loop keeps its pace.
int gifDelayCentiseconds(int periodMs, int frame);
// The GIF file's bytes, or the encoder's error.
std::optional<QByteArray> exportGif(const Animation& a, QString* error);

// Writes the export its suffix names (any case), through QSaveFile. Returns
// an error naming the file, or nothing.
std::optional<QString> exportAnimation(const Animation& a, const QString& path);

}  // namespace animation
