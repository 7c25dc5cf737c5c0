#pragma once
// The frames as bytes for firmware: a C header (C and C++, in flash on AVR),
// a JSON file or a Python module. Each says in its own comment what it holds
// and how its bytes are laid out. The comment's line "Options: --layout …
// --bit-order … [--invert] --frames …" (in the JSON, "layout", "bitOrder"
// and "inverted") is what firmware_import.h reads the bytes back by: its
// words stay as they are.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

#include "animation/animation.h"

namespace animation {

// Which frames: the frames that play (0 … editFrame, as Пуск plays them) or
// every stored one (up to the last that holds a lit cell, as the file).
enum class ExportFrames { Stored, Playing };
// A byte per column (bit j is row j) or a byte per row (bit c is column c).
enum class ByteLayout { Columns, Rows };
// Lsb: cell 0 of a byte (the top row, the leftmost column) is bit 0. Msb: it
// is bit 7, so that a byte written in binary reads as the cells do.
enum class BitOrder { Lsb, Msb };

struct ExportOptions {
    ExportFrames frames = ExportFrames::Stored;
    ByteLayout layout = ByteLayout::Columns;
    BitOrder bitOrder = BitOrder::Lsb;
    // Bits set where the lamp is dark (LEDs wired active-low).
    bool invert = false;
    bool operator==(const ExportOptions&) const = default;
};

// The words the exports name each choice by: in the comment's Options line
// (the command line's words) and the JSON's "layout" and "bitOrder".
QByteArray wordFor(ExportFrames frames);
QByteArray wordFor(ByteLayout layout);
QByteArray wordFor(BitOrder order);

// The animation as the export holds it: with ExportFrames::Playing, frames
// after editFrame are left out.
Animation exportedPart(const Animation& a, const ExportOptions& options);

using ExportedBytes = std::array<std::uint8_t, 7>;
ExportedBytes exportedBytes(const FrameStore::Frame& f, const ExportOptions& options);
// The inverse: what firmware reading the bytes shows.
FrameStore::Frame frameFromExported(const ExportedBytes& bytes, const ExportOptions& options);

// C names from a file's base name: ASCII letters and digits are kept,
// Cyrillic letters transliterated ("волна" gives volna), any other character
// written as its code point ("波" gives u6ce2); what is left between them is
// '_'. Never empty, never starting with a digit or '_'.
QByteArray identifierFrom(const QString& baseName);

// The header: NAME_FRAME_COUNT, NAME_PERIOD_MS, name_frames[NAME_FRAME_COUNT][7]
// and, when a frame has a duration of its own, name_durations_ms[].
QByteArray exportHeader(const Animation& a, const QString& baseName, const ExportOptions& options = {});
QByteArray exportJson(const Animation& a, const ExportOptions& options = {});
QByteArray exportPython(const Animation& a, const QString& baseName, const ExportOptions& options = {});

}  // namespace animation
