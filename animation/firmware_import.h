#pragma once
// Vudi's own byte exports read back as frames: the C header, the JSON file
// and the Python module that firmware_export.h writes. Nothing is compiled
// or run: a small tokenizer reads the subset Vudi writes (the #define and
// const names, the arrays of hex or decimal numbers, the Python lists), and
// QJsonDocument the JSON.
//
// How the bytes are laid out is read from what the file itself says: in the
// header and the Python module, the comment's line
//   Options: --layout columns|rows --bit-order lsb|msb [--invert] --frames playing|stored
// (every export has written it); in the JSON, its "layout", "bitOrder" and
// "inverted". A file that does not say is refused: its bytes cannot tell
// columns from rows or a lit cell from an inverted dark one.
//
// The file is outside input: everything is bounded (the animation file's
// size limit, at most 1001 frames, bytes 0 … 255 with the bit the layout
// leaves unused clear, the period as the animation file takes it, durations
// 25 … 10,000 ms) and anything else refused with a message that starts with
// the file's name and says what is wrong; nothing is ever half read.
//
// The animation has the file's frames, editFrame the last of them (the loop
// plays them all) and its period; a frame shown for a time other than the
// period gets that time as its own duration (a frame whose own duration
// equalled the period comes back without one: it is shown as long).

#include <QByteArray>
#include <QString>
#include <optional>

#include "animation/animation_file.h"
#include "animation/firmware_export.h"

namespace animation {

enum class ByteExport { Header, Json, Python };

// The byte export a file's suffix names as exportFormatFor reads it: .h, .json or .py.
std::optional<ByteExport> byteExportFor(const QString& path);

// Reads the export's bytes; `name` starts an error.
ReadOutcome importByteExport(const QByteArray& bytes, const QString& name, ByteExport kind);

}  // namespace animation
