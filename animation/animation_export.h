#pragma once
// Exports of an animation, each holding frames 0 … the last that holds a lit
// cell or editFrame, whichever is later (what a file holds), or the frames
// that play (ExportOptions):
//   .h     a C header (C and C++) with the frames as bytes for a microcontroller;
//   .json  the same bytes as JSON; .py  as a Python module (firmware_export.h);
//   .png   the frames in a grid, drawn as the lamps look, or one pixel a cell
//          (7 x 7 a frame, side by side);
//   .gif   an animated GIF, one image a frame, each shown for its duration or
//          the period, looping;
//   .vudi  the animation file itself (a picture or a GIF converted back).
// The pictures and the GIF import back as the same frames.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>
#include <vector>

#include "animation/animation.h"
#include "animation/firmware_export.h"

namespace animation {

enum class ExportFormat { Header, Json, Python, LampGrid, Cells, Gif, AnimationFile };

// The format a file name's suffix (any case) names; a ".png" is the lamps.
std::optional<ExportFormat> exportFormatFor(const QString& path);
// The suffix a format is written with, without the dot.
QString suffixOf(ExportFormat format);

// The lamps in a grid of lamp_picture::gridColumns() frames a row.
QImage exportLampGrid(const Animation& a);
// One pixel a cell, white when lit, on black: 7 N x 7 pixels.
QImage exportCells(const Animation& a);
// GIF delays are whole hundredths of a second: frame i is shown until
// round((i + 1) * period / 10 ms), so a 25 ms period alternates 30 and 20 ms
// and the loop keeps its pace.
int gifDelayCentiseconds(int periodMs, int frame);
// The delays of the exported frames the same way, each frame shown for its
// own duration or the period.
std::vector<int> gifDelaysCentiseconds(const Animation& a);
// The GIF file's bytes, or the encoder's error.
std::optional<QByteArray> exportGif(const Animation& a, QString* error);

// Writes the export `format` names, through QSaveFile. Returns an error
// naming the file, or nothing.
// The names in a header or a Python module come from the file's name.
std::optional<QString> exportAnimation(const Animation& a, const QString& path, ExportFormat format,
                                       const ExportOptions& options = {});
// The format the suffix names; an unknown suffix is refused with the list.
std::optional<QString> exportAnimation(const Animation& a, const QString& path, const ExportOptions& options = {});

}  // namespace animation
