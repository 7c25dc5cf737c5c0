/*
 * Turns an animation into source text for firmware: a C header, JSON or a Python module. The three
 * exporters share one path: exportedPart() picks the frames, describe() words the explanation, and
 * exportedBytes() packs each frame by the chosen layout, bit order and inversion.
 * frameFromExported() undoes that packing, so the two must change together, and describe() must
 * keep stating the same bit positions. Nothing here keeps state between calls except the constant
 * transliteration table.
 */
#include "animation/firmware_export.h"

#include <QHash>
#include <optional>

namespace animation {
namespace {

constexpr int kN = panel::kRows;  // the panel is square

// Nothing is returned for a letter outside the table, while an empty string means a known letter
// that is written as nothing. identifierFrom() relies on the difference: only the first case goes
// on to the code point form.
std::optional<QString> transliterated(char32_t u) {
    // Russian, then the letters Ukrainian and Belarusian add.
    static const QHash<char32_t, QString> table = [] {
        QHash<char32_t, QString> t;
        // In code point order from U+0430, 32 entries, because the loop below uses the index as an
        // offset. The capitals lie 0x20 lower in the same order; U+0451 is outside the run and is
        // added by hand.
        const char* lower[] = {"a", "b", "v", "g", "d", "e",  "zh", "z",  "i",  "y",    "k", "l", "m", "n", "o",  "p",
                               "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "",  "y", "",  "e", "yu", "ya"};
        for (int i = 0; i < 32; ++i) {
            t.insert(char32_t(0x430 + i), lower[i]);
            QString upper = lower[i];
            // Only the first letter is raised, so "shch" becomes "Shch". The empty entries have no
            // first character to change.
            if (!upper.isEmpty()) upper[0] = upper[0].toUpper();
            t.insert(char32_t(0x410 + i), upper);
        }
        t.insert(0x451, "yo"), t.insert(0x401, "Yo");
        t.insert(0x456, "i"), t.insert(0x406, "I");
        t.insert(0x457, "yi"), t.insert(0x407, "Yi");
        t.insert(0x454, "ye"), t.insert(0x404, "Ye");
        t.insert(0x491, "g"), t.insert(0x490, "G");
        t.insert(0x45e, "u"), t.insert(0x40e, "U");
        return t;
    }();
    const auto it = table.find(u);
    if (it == table.end()) return std::nullopt;
    return *it;
}

// Limited to ASCII on purpose of the result: a C identifier here may hold no other letters, so
// those take the branches after this test.
bool isAsciiAlnum(char32_t u) { return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'); }

QByteArray number(int n) { return QByteArray::number(n); }

// Padded to two digits: 5 gives 0x05.
QByteArray hexByte(std::uint8_t b) { return "0x" + QByteArray::number(b, 16).rightJustified(2, '0'); }

QByteArray framesWord(int n) { return number(n) + (n == 1 ? " frame" : " frames"); }

// The lines every output starts its comment with.
QByteArray describe(const Animation& a, const ExportOptions& o, bool durations, const QByteArray& frames,
                    const QByteArray& durationsName) {
    const int n = a.usedFrames();
    QByteArray d;
    d += "Exported by Vudi: " + framesWord(n) + " of the 7 x 7 panel, " +
         (o.frames == ExportFrames::Playing ? "the frames that play (0 to editFrame)" : "every frame stored") +
         ", in a loop;\n";
    d += durations ? "frame f is shown for " + durationsName + "[f] ms (" + number(a.periodMs) +
                         " ms, the period, where it has no duration of its own).\n"
                   : "each shown for " + number(a.periodMs) + " ms.\n";
    // These words mirror the shift in exportedBytes(): cell j of a byte goes to bit j, or to bit 7
    // - j with Msb. Seven cells leave one bit over, bit 7 or bit 0 respectively.
    const QByteArray bit0 = o.bitOrder == BitOrder::Lsb ? "bit 0" : "bit 7";
    const QByteArray bitOf = o.bitOrder == BitOrder::Lsb ? "bit j" : "bit 7 - j";
    d += frames + "[f] is frame f, 7 bytes" +
         (o.layout == ByteLayout::Columns
              ? ": byte c is column c (0 = leftmost); " + bitOf + " of a byte is row j (0 = top, " + bit0 +
                    (o.bitOrder == BitOrder::Msb ? "; bit 0 unused" : "; bit 7 unused") + ").\n"
              : ": byte r is row r (0 = top); " + bitOf + " of a byte is column j (0 = leftmost, " + bit0 +
                    (o.bitOrder == BitOrder::Msb ? "; bit 0 unused" : "; bit 7 unused") + ").\n");
    d += QByteArray("A bit is ") +
         (o.invert ? "clear where the lamp is lit and set where it is dark" : "set where the lamp is lit") + ".\n";
    d += "Options: --layout " + wordFor(o.layout) + " --bit-order " + wordFor(o.bitOrder) +
         (o.invert ? " --invert" : "") + " --frames " + wordFor(o.frames) + "\n";
    return d;
}

// Looks only at the frames that will be written, so a duration on a frame past them does not bring
// in the durations array.
bool anyDuration(const Animation& a) {
    for (int f = 0; f < a.usedFrames(); ++f)
        if (a.frames.durationMs(f) > 0) return true;
    return false;
}

// Each line of `text` behind `prefix`.
QByteArray commented(const QByteArray& text, const QByteArray& first, const QByteArray& prefix) {
    QByteArray out;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Text ending in a newline splits into one extra empty piece, which would become a stray
        // prefixed line. Empty lines in the middle are kept.
        if (i + 1 == lines.size() && lines[i].isEmpty()) break;
        out += (i == 0 ? first : prefix) + lines[i];
        out += '\n';
    }
    return out;
}

}  // namespace

QByteArray wordFor(ExportFrames frames) { return frames == ExportFrames::Playing ? "playing" : "stored"; }
QByteArray wordFor(ByteLayout layout) { return layout == ByteLayout::Columns ? "columns" : "rows"; }
QByteArray wordFor(BitOrder order) { return order == BitOrder::Lsb ? "lsb" : "msb"; }

Animation exportedPart(const Animation& a, const ExportOptions& options) {
    if (options.frames == ExportFrames::Stored) return a;
    Animation out = a;
    // The frames are emptied in the copy rather than removed, as the store has a fixed size.
    // Durations are cleared as well, so nothing of the later frames remains. With editFrame 2,
    // frames 0 to 2 keep their content and clearing starts at 3.
    for (int f = a.editFrame + 1; f < FrameStore::kFrames; ++f) {
        out.frames.frame(f) = {};
        out.frames.setDurationMs(f, 0);
    }
    return out;
}

ExportedBytes exportedBytes(const FrameStore::Frame& f, const ExportOptions& o) {
    ExportedBytes b{};
    for (int byte = 0; byte < kN; ++byte)
        for (int j = 0; j < kN; ++j) {
            const int column = o.layout == ByteLayout::Columns ? byte : j;
            const int row = o.layout == ByteLayout::Columns ? j : byte;
            // Inequality with a bool acts as exclusive or: invert flips each of the 49 cells. The
            // unused eighth bit is never visited and stays 0, so a dark frame inverted gives 0x7f
            // bytes with Lsb and 0xfe with Msb.
            const bool set = f[std::size_t(kN * column + row)] != o.invert;
            // A lit cell in column 2, row 1 with Columns is j = 1 of byte 2: 0x02 with Lsb, 0x40
            // with Msb. With Rows the same cell is j = 2 of byte 1: 0x04 or 0x20.
            if (set) b[std::size_t(byte)] |= std::uint8_t(1u << (o.bitOrder == BitOrder::Lsb ? j : 7 - j));
        }
    return b;
}

FrameStore::Frame frameFromExported(const ExportedBytes& b, const ExportOptions& o) {
    FrameStore::Frame f{};
    for (int byte = 0; byte < kN; ++byte)
        for (int j = 0; j < kN; ++j) {
            const int column = o.layout == ByteLayout::Columns ? byte : j;
            const int row = o.layout == ByteLayout::Columns ? j : byte;
            // The eighth bit is never read, so its value in the input makes no difference.
            const bool set = (b[std::size_t(byte)] >> (o.bitOrder == BitOrder::Lsb ? j : 7 - j)) & 1;
            f[std::size_t(kN * column + row)] = set != o.invert;
        }
    return f;
}

QByteArray identifierFrom(const QString& baseName) {
    QByteArray id;
    bool gap = false, lastApart = false;
    // An escaped character stands apart from its neighbours: "a波" is a_u6ce2.
    auto add = [&](const QByteArray& part, bool apart) {
        // A separator is written only when something follows it, so leading and trailing
        // punctuation leave no '_' and a run of it leaves one: "-a -- b-" gives a_b.
        if (!id.isEmpty() && (gap || apart || lastApart)) id += '_';
        id += part;
        gap = false;
        lastApart = apart;
    };
    // Taken as whole code points, so a character stored as a surrogate pair is escaped once and
    // not as two halves.
    for (char32_t u : baseName.toUcs4()) {
        if (isAsciiAlnum(u))
            add(QByteArray(1, char(u)), false);
        else if (const auto t = transliterated(u))
            add(t->toLatin1(), false);  // the soft and hard signs add nothing
        else if (u > 0x7f)
            add("u" + QByteArray::number(qulonglong(u), 16).rightJustified(4, '0'), true);
        else
            gap = true;  // punctuation and spaces
    }
    // Reached when the name is empty or held only punctuation or letters that are written as
    // nothing.
    if (id.isEmpty()) return "vudi";
    // A C name cannot start with a digit: "3d" becomes vudi_3d.
    if (id[0] >= '0' && id[0] <= '9') id.prepend("vudi_");
    return id;
}

QByteArray exportHeader(const Animation& whole, const QString& baseName, const ExportOptions& o) {
    // Everything below works from this reduced copy, so the frame count, the durations test and
    // the comment all agree with the arrays written.
    const Animation a = exportedPart(whole, o);
    const QByteArray id = identifierFrom(baseName);
    const QByteArray lower = id.toLower(), upper = id.toUpper();
    const int n = a.usedFrames();
    const bool durations = anyDuration(a);
    const QByteArray frames = lower + "_frames", durationsName = lower + "_durations_ms";
    QByteArray about = describe(a, o, durations, frames, durationsName);
    about += "On AVR (avr-gcc, Arduino) the arrays are in flash (PROGMEM): read them with\n";
    about += "pgm_read_byte(&" + frames + "[f][c])" +
             (durations ? " and pgm_read_word(&" + durationsName + "[f])" : "") +
             ". Elsewhere they are plain constant arrays.";
    QByteArray out = commented(about, "/* ", "   ");
    // Drops the final newline that commented() adds, so the closing mark lands on the last line of
    // text.
    out.chop(1);
    out += " */\n";
    out += "#ifndef VUDI_" + upper + "_H\n#define VUDI_" + upper + "_H\n\n";
    out += "#ifdef __AVR__\n#include <avr/pgmspace.h>\n#define " + upper + "_STORAGE PROGMEM\n#else\n#define " + upper +
           "_STORAGE\n#endif\n\n";
    out += "#define " + upper + "_FRAME_COUNT " + number(n) + "\n";
    out += "#define " + upper + "_PERIOD_MS " + number(a.periodMs) + "\n\n";
    out += "static const unsigned char " + frames + "[" + upper + "_FRAME_COUNT][7] " + upper + "_STORAGE = {\n";
    for (int f = 0; f < n; ++f) {
        out += "    {";
        const ExportedBytes bytes = exportedBytes(a.frames.frame(f), o);
        for (int c = 0; c < kN; ++c) out += (c > 0 ? ", " : "") + hexByte(bytes[std::size_t(c)]);
        out += f + 1 < n ? "},\n" : "}\n";
    }
    out += "};\n";
    // Written under the same flag that describe() was given, so the comment mentions the array
    // exactly when it exists.
    if (durations) {
        // 10,000 fits the 16 bits of an int on AVR.
        out += "\nstatic const unsigned int " + durationsName + "[" + upper + "_FRAME_COUNT] " + upper + "_STORAGE = {";
        for (int f = 0; f < n; ++f)
            out += (f % 12 == 0 ? "\n    " : " ") + number(a.shownMs(f)) + (f + 1 < n ? "," : "");
        out += "\n};\n";
    }
    out += "\n#endif\n";
    return out;
}

QByteArray exportJson(const Animation& whole, const ExportOptions& o) {
    const Animation a = exportedPart(whole, o);
    const int n = a.usedFrames();
    // Passes true for durations because the list is always written here, even when each frame uses
    // the period.
    QByteArray about = describe(a, o, true, "frames", "durationsMs");
    // A raw line break or a double quote would break the JSON string this text goes into.
    about.replace('\n', ' ');
    about.replace('"', '\'');
    QByteArray out = "{\n";
    out += "    \"about\": \"" + about.trimmed() + "\",\n";
    out += "    \"frameCount\": " + number(n) + ",\n";
    out += "    \"periodMs\": " + number(a.periodMs) + ",\n";
    out += "    \"layout\": \"" + wordFor(o.layout) + "\",\n";
    out += "    \"bitOrder\": \"" + wordFor(o.bitOrder) + "\",\n";
    out += QByteArray("    \"inverted\": ") + (o.invert ? "true" : "false") + ",\n";
    out += "    \"durationsMs\": [";
    // shownMs() fills in the period, so readers need no rule for 0: period 100 with own durations
    // 0, 250, 0 gives 100, 250, 100.
    for (int f = 0; f < n; ++f) out += (f ? ", " : "") + number(a.shownMs(f));
    out += "],\n    \"frames\": [";
    for (int f = 0; f < n; ++f) {
        out += f ? ",\n        [" : "\n        [";
        const ExportedBytes bytes = exportedBytes(a.frames.frame(f), o);
        // Decimal, since JSON has no hexadecimal numbers: 0x7f is written as 127.
        for (int c = 0; c < kN; ++c) out += (c ? ", " : "") + number(bytes[std::size_t(c)]);
        out += "]";
    }
    out += "\n    ]\n}\n";
    return out;
}

QByteArray exportPython(const Animation& whole, const QString& baseName, const ExportOptions& o) {
    const Animation a = exportedPart(whole, o);
    const int n = a.usedFrames();
    QByteArray out = "# " + identifierFrom(baseName) + ".py\n";
    // Each line needs its own mark, as Python's # reaches only to the end of its line.
    out += commented(describe(a, o, true, "FRAMES", "DURATIONS_MS"), "# ", "# ");
    out += "\nFRAME_COUNT = " + number(n) + "\n";
    out += "PERIOD_MS = " + number(a.periodMs) + "\n";
    out += "DURATIONS_MS = [";
    // Twelve values to a line. Python allows the comma after the last one, so it needs no special
    // case, unlike the JSON list.
    for (int f = 0; f < n; ++f) out += (f % 12 == 0 ? "\n    " : " ") + number(a.shownMs(f)) + ",";
    out += "\n]\nFRAMES = [\n";
    for (int f = 0; f < n; ++f) {
        out += "    [";
        const ExportedBytes bytes = exportedBytes(a.frames.frame(f), o);
        for (int c = 0; c < kN; ++c) out += (c ? ", " : "") + hexByte(bytes[std::size_t(c)]);
        out += "],\n";
    }
    out += "]\n";
    return out;
}

}  // namespace animation
