#pragma once
// Text laid into frames with Lumatick's glyphs, its upper-casing and its
// Windows-1251 codes: as a scroll, one frame a column step (the frames
// Lumatick's panel shows as the text walks left, its padding included), or
// one character a frame.

#include <QString>
#include <vector>

#include "animation/frame_store.h"

namespace animation {

enum class TextLayout { Scroll, CharacterPerFrame };

std::vector<FrameStore::Frame> textFrames(const QString& text, TextLayout layout);

}  // namespace animation
