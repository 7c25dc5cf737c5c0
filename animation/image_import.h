#pragma once
// Opening a file as frames: an animation file, or a picture. An animated GIF
// gives one frame per image; a still picture gives the frames of a strip
// (square frames side by side or one above the other: 21 x 7 pixels are
// three frames) or one frame. Vudi's own lamp pictures (its PNG grid, its
// GIF) are read lamp by lamp; any other frame is scaled to 7 x 7, a cell lit
// where the picture is brighter than half.

#include <QString>

#include "animation/animation_file.h"

namespace animation {

struct OpenOutcome : ReadOutcome {
    // The frames came from a picture: saving them must not write JSON over it.
    bool fromImage = false;
};

// Each image of the file becomes a frame; editFrame is the last one, so the
// playback loop plays them all. An animated picture's first delay, held to
// the shortest and longest period, becomes the period; a still keeps
// `periodMs`. An error starts with the file's name.
OpenOutcome importImage(const QString& path, int periodMs);

// A ".vudi" file is always read as an animation; any other name is imported
// when its content is a picture the toolkit reads, and read as an
// animation otherwise.
OpenOutcome openAnimationFile(const QString& path, int periodMs);

}  // namespace animation
