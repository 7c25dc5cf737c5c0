#pragma once
// The animation file: UTF-8 JSON,
//   {"format": "vudi-animation", "version": 1, "periodMs": 100, "editFrame": 2,
//    "frames": ["01020408102040", ...]}
// A frame is 14 hex digits, 7 bytes: byte c is column c, bit j is row j (row
// 0 at the top), the bits the panel's column transfer carries. The file holds
// frames 0 … the last that holds a lit cell or editFrame, whichever is later;
// frames it does not hold are empty. Unknown keys are ignored, so a later
// version can add some and this one still opens what it understands.
// Version 2 adds "durationsMs": [0, 250, ...], frame f shown for entry f
// milliseconds (25 … 10,000), 0 or a missing entry meaning the period. A file
// is written as version 2 only when a frame it holds has a duration of its
// own, so that every other file still opens in a Vudi that reads version 1.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "animation/animation.h"

namespace animation {

inline constexpr char kFileFormat[] = "vudi-animation";
// The newest version read; version 1 files are version 2 without durations.
inline constexpr int kFileVersion = 2;
// A full store with generous spacing is some 40 KB; anything much larger is
// not an animation and is refused before it is read into memory.
inline constexpr qint64 kLargestFileBytes = 16 * 1024 * 1024;

using FrameBytes = std::array<std::uint8_t, panel::kColumns>;
FrameBytes frameToBytes(const FrameStore::Frame& f);
FrameStore::Frame frameFromBytes(const FrameBytes& b);

struct ReadOutcome {
    std::optional<Animation> animation;  // set when the text is a sound animation
    QString error;                       // otherwise what is wrong
    // Recovery copies also name the file their frames belong to.
    QString recordedFile;
};

// The keys in the order above, one frame a line. `recordedFile`, when not
// empty, is kept under "file" (recovery copies).
QByteArray animationToJson(const Animation& a, const QString& recordedFile = QString());
// Checks everything; the error says what is wrong and, for broken JSON,
// where (line and column).
ReadOutcome animationFromJson(const QByteArray& text);

// Reads a file (a regular file only: never waits on a FIFO or a device); an
// error starts with the file's name.
ReadOutcome readAnimationFile(const QString& path);
// The same for a file already read; `name` starts an error.
ReadOutcome readAnimationData(const QByteArray& text, const QString& name);
// The old file stays whole until the new one is complete on disk, and the
// rename is synced in its folder. Returns an error naming the file, or nothing.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes);
std::optional<QString> saveAnimationFile(const QString& path, const Animation& a);

}  // namespace animation
