#pragma once
// Opening a file as frames: an animation file, a picture, or one of Vudi's
// byte exports (.h, .json, .py: firmware_import.h). An animated GIF
// gives one frame per image; a still picture gives the frames of a strip
// (square frames side by side or one above the other: 21 x 7 pixels are
// three frames) or one frame. Vudi's own lamp pictures (its PNG grid, its
// GIF) are read lamp by lamp; any other frame is scaled to 7 x 7, a cell lit
// where the picture is brighter than half.

#include <QByteArray>
#include <QString>

#include "animation/animation_file.h"

namespace animation {

// A picture file larger than this is not read.
inline constexpr qint64 kLargestPictureBytes = 64 * 1024 * 1024;
// A still picture the toolkit cannot shrink while decoding is decoded whole:
// one of more pixels than this (128 MB decoded; Vudi's own PNG of 1001
// frames is 5664 x 5664) is refused before it is decoded.
inline constexpr qint64 kLargestStillPixels = qint64(1) << 25;

struct OpenOutcome : ReadOutcome {
    // The frames came from a picture or a byte export: saving them must not
    // write JSON over it.
    bool fromImage = false;
    // Opened, but not all of it: what the user should know (a GIF cut
    // short). Starts with the file's name.
    QString notice;
};

// Each image of the file becomes a frame; editFrame is the last one, so the
// playback loop plays them all. An animated picture's first delay, held to
// the shortest and longest period, becomes the period; a still keeps
// `periodMs`. A picture whose images are too many, or too large, to make an
// animation is refused before it is decoded. An error starts with the
// file's name.
OpenOutcome importImage(const QString& path, int periodMs);
// The same from the file's bytes; `name` starts the messages.
OpenOutcome importImageData(const QByteArray& bytes, const QString& name, int periodMs);

// A ".vudi" file is always read as an animation; any other name is imported
// when its content is a picture the toolkit reads; a ".h", ".json" or ".py"
// is then read as Vudi's byte export (a ".json" that is an animation file,
// with its "format", as an animation), anything else as an animation. Only
// a regular file is read (never a FIFO or a device).
OpenOutcome openAnimationFile(const QString& path, int periodMs);

}  // namespace animation
