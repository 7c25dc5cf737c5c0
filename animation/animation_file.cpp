/*
 * Converts an animation to and from its JSON file format and reads and writes such files. Reading
 * goes from path to bytes to JSON to Animation, and each stage returns a ReadOutcome holding
 * either an animation or an error text. The input is checked field by field before it is used, so
 * a file is taken whole or refused with the reason. Writing builds the text by hand and passes it
 * on to replace the file as a whole. Both directions share one packing of a frame, a byte for each
 * column written as two hex digits.
 */
#include "animation/animation_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>

#include "platform/files/file_access.h"

namespace animation {
namespace {

constexpr int kHexDigits = 2 * panel::kColumns;
constexpr char kHex[] = "0123456789abcdef";

// Takes both cases, though the writer produces only small letters; -1 marks any other character.
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Where a parse error sits, as an editor shows it: line and column, 1-based,
// the column counted in bytes of the UTF-8 text.
QString placeOf(const QByteArray& text, int offset) {
    offset = std::clamp(offset, 0, int(text.size()));
    int line = 1, lineStart = 0;
    for (int i = 0; i < offset; ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return QString("line %1, column %2").arg(line).arg(offset - lineStart + 1);
}

// `animation` stays empty, which is how callers recognise a failure.
ReadOutcome failure(const QString& why) {
    ReadOutcome out;
    out.error = why;
    return out;
}

// A whole number in [lo, hi], or a message for `key`.
std::optional<QString> readWholeNumber(const QJsonObject& o, const char* key, int lo, int hi, int& value) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return QString("has no \"%1\"").arg(key);
    const double d = v.toDouble(std::nan(""));
    // The type is tested first, so text such as "100" is refused, and so is 100.5, while 100.0
    // passes as whole. The range is tested before the cast, as converting a double too large for
    // an int is undefined. On an error `value` is not touched.
    if (!v.isDouble() || std::trunc(d) != d || d < lo || d > hi)
        return QString("\"%1\" must be a whole number from %2 to %3").arg(key).arg(lo).arg(hi);
    value = static_cast<int>(d);
    return std::nullopt;
}

std::optional<QString> readFrame(const QJsonValue& v, int f, FrameStore::Frame& out) {
    if (!v.isString()) return QString("frame %1 is not a string of hex digits").arg(f);
    const QString s = v.toString();
    if (s.size() != kHexDigits)
        return QString("frame %1 has %2 characters; a frame is %3 hex digits").arg(f).arg(s.size()).arg(kHexDigits);
    FrameBytes bytes{};
    for (int i = 0; i < kHexDigits; ++i) {
        const int d = hexValue(s[i]);
        if (d < 0) return QString("frame %1: '%2' is not a hex digit").arg(f).arg(platform::printable(QString(s[i])));
        // Two digits make one byte, the high one first. For "7f" the byte is 7 after the first
        // digit and 7 * 16 + 15 = 127 after the second. Digits 0 and 1 belong to column 0, digits
        // 2 and 3 to column 1.
        bytes[std::size_t(i / 2)] = std::uint8_t(bytes[std::size_t(i / 2)] << 4 | d);
    }
    for (int c = 0; c < panel::kColumns; ++c)
        if (bytes[std::size_t(c)] & 0x80)
            return QString("frame %1: column %2 is 0x%3; a column has seven rows, bits 0 to 6")
                .arg(f)
                .arg(c)
                .arg(bytes[std::size_t(c)], 2, 16, QChar('0'));
    // `out` is written only once all the digits and columns have passed.
    out = frameFromBytes(bytes);
    return std::nullopt;
}

}  // namespace

// Bit r of byte c is row r of column c. A column lit in rows 0 and 3 gives 1 + 8 = 9, "09" in the
// file.
FrameBytes frameToBytes(const FrameStore::Frame& f) {
    FrameBytes b{};
    for (int c = 0; c < panel::kColumns; ++c)
        for (int r = 0; r < panel::kRows; ++r)
            if (f[std::size_t(panel::kRows * c + r)]) b[std::size_t(c)] |= std::uint8_t(1u << r);
    return b;
}

// The reverse of frameToBytes. Bit 7 has no row and would be dropped without notice, which is why
// readFrame refuses it beforehand.
FrameStore::Frame frameFromBytes(const FrameBytes& b) {
    FrameStore::Frame f{};
    for (int c = 0; c < panel::kColumns; ++c)
        for (int r = 0; r < panel::kRows; ++r) f[std::size_t(panel::kRows * c + r)] = (b[std::size_t(c)] >> r) & 1;
    return f;
}

QByteArray animationToJson(const Animation& a, const QString& recordedFile) {
    // Written by hand rather than through QJsonObject, which would sort the
    // keys and put the version after a thousand frames.
    QByteArray out;
    out += "{\n";
    out += "    \"format\": \"" + QByteArray(kFileFormat) + "\",\n";
    const int n = a.usedFrames();
    bool durations = false;
    // One used frame with its own duration is enough to make the file version 2. Without any it
    // stays version 1 and leaves out the list, so the version and the \"durationsMs\" key always
    // go together.
    for (int f = 0; f < n; ++f) durations = durations || a.frames.durationMs(f) > 0;
    out += "    \"version\": " + QByteArray::number(durations ? 2 : 1) + ",\n";
    out += "    \"periodMs\": " + QByteArray::number(a.periodMs) + ",\n";
    out += "    \"editFrame\": " + QByteArray::number(a.editFrame) + ",\n";
    if (!recordedFile.isEmpty()) {
        // Qt escapes the name; a path may hold quotes or control characters.
        const QByteArray quoted = QJsonDocument(QJsonArray{recordedFile}).toJson(QJsonDocument::Compact);
        // The name was wrapped in a list to make a JSON document of it; cutting the first and last
        // character removes the brackets and leaves the quoted, escaped string.
        out += "    \"file\": " + quoted.mid(1, quoted.size() - 2) + ",\n";
    }
    if (durations) {
        out += "    \"durationsMs\": [";
        // Frames without a duration are written as 0, not skipped, since the position in the list
        // is the frame number.
        for (int f = 0; f < n; ++f) out += (f == 0 ? "" : ", ") + QByteArray::number(a.frames.durationMs(f));
        out += "],\n";
    }
    out += "    \"frames\": [";
    for (int f = 0; f < n; ++f) {
        out += f == 0 ? "\n        \"" : ",\n        \"";
        // The high half comes first, the order readFrame expects.
        for (std::uint8_t byte : frameToBytes(a.frames.frame(f))) {
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
        out += '"';
    }
    out += "\n    ]\n}\n";
    return out;
}

ReadOutcome animationFromJson(const QByteArray& text) {
    // Tested apart from the parser, so that an empty or blank file gets a plain message instead of
    // a syntax error.
    if (text.trimmed().isEmpty()) return failure("empty file");
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failure(QString("not JSON: %1 at %2").arg(parseError.errorString(), placeOf(text, parseError.offset)));
    if (!doc.isObject()) return failure("not a Vudi animation: the JSON is not an object");
    const QJsonObject o = doc.object();

    // The format and then the version are judged before any other key, so a foreign or newer file
    // is reported as such and not as one with a bad period or frame.
    const QJsonValue format = o.value("format");
    if (format.isUndefined()) return failure("not a Vudi animation: it has no \"format\"");
    if (format.toString() != QLatin1String(kFileFormat)) {
        // Shown escaped: a NUL in it would cut the message short.
        const QString shown =
            format.isString() ? "\"" + platform::printable(format.toString().left(60)) + "\"" : QString("not a string");
        return failure(QString("not a Vudi animation: its \"format\" is %1, not \"%2\"").arg(shown, kFileFormat));
    }
    const QJsonValue version = o.value("version");
    if (version.isUndefined()) return failure("it has no \"version\"");
    if (!version.isDouble() || (version.toDouble() != 1 && version.toDouble() != 2)) {
        const double v = version.toDouble(std::nan(""));
        // Only a whole number above the known version counts as a newer file: 3 does, while 2.5 or
        // the string "2" gets the general message. The upper limit keeps the conversion to qint64
        // in range.
        if (version.isDouble() && std::trunc(v) == v && v > kFileVersion && v < 1e9)
            return failure(QString("it is of version %1, written by a newer Vudi; this one reads versions 1 and %2")
                               .arg(qint64(v))
                               .arg(kFileVersion));
        return failure(QString("\"version\" must be 1 or %1").arg(kFileVersion));
    }

    Animation a;
    if (auto e = readWholeNumber(o, "periodMs", kShortestPeriodMs, kLongestPeriodMs, a.periodMs)) return failure(*e);
    int editFrame = 0;
    if (auto e = readWholeNumber(o, "editFrame", 0, FrameStore::kLastFrame, editFrame)) return failure(*e);
    // The value was read into an int and is already held to the last frame of the store, so
    // narrowing it loses nothing.
    a.editFrame = static_cast<std::int16_t>(editFrame);

    const QJsonValue frames = o.value("frames");
    if (frames.isUndefined()) return failure("it has no \"frames\"");
    if (!frames.isArray()) return failure("\"frames\" is not a list");
    const QJsonArray list = frames.toArray();
    // Must come before the loop, which writes straight into the store at the list's index. A
    // shorter list is accepted, and the remaining frames stay as a new Animation has them.
    if (list.size() > FrameStore::kFrames)
        return failure(QString("it has %1 frames; Vudi holds at most %2").arg(list.size()).arg(FrameStore::kFrames));
    for (int f = 0; f < list.size(); ++f)
        if (auto e = readFrame(list[f], f, a.frames.frame(f))) return failure(*e);

    // Version 1 knew no durations: a key of that name there is someone else's.
    const QJsonValue durations = o.value("durationsMs");
    // The key may be missing in version 2 as well; the frames then all run at the period.
    if (version.toDouble() == 2 && !durations.isUndefined()) {
        if (!durations.isArray()) return failure("\"durationsMs\" is not a list");
        const QJsonArray ms = durations.toArray();
        // The length is held to the store, not to the number of frames read: a shorter list leaves
        // the later frames at the period.
        if (ms.size() > FrameStore::kFrames)
            return failure(
                QString("it has %1 durations; Vudi holds at most %2 frames").arg(ms.size()).arg(FrameStore::kFrames));
        for (int f = 0; f < ms.size(); ++f) {
            const double d = ms[f].toDouble(std::nan(""));
            if (!ms[f].isDouble() || std::trunc(d) != d ||
                (d != 0 && (d < kShortestDurationMs || d > kLongestDurationMs)))
                return failure(QString("the duration of frame %1 must be 0 (the period) or a whole number of "
                                       "milliseconds from %2 to %3")
                                   .arg(f)
                                   .arg(kShortestDurationMs)
                                   .arg(kLongestDurationMs));
            a.frames.setDurationMs(f, int(d));
        }
    }

    // The animation is handed over only here, after the last check, so no failure above can return
    // a half-filled one.
    ReadOutcome out;
    out.animation = a;
    const QJsonValue file = o.value("file");
    // A missing or wrongly typed name is ignored; the animation is complete without it.
    if (file.isString()) out.recordedFile = file.toString();
    return out;
}

ReadOutcome readAnimationData(const QByteArray& text, const QString& name) {
    // Measured before parsing, so an oversized text costs no work. The errors of animationFromJson
    // do not name their source; `name` is put in front here.
    if (text.size() > kLargestFileBytes)
        return failure(QString("%1: is %2 bytes, too large for an animation").arg(name).arg(text.size()));
    ReadOutcome out = animationFromJson(text);
    if (!out.animation) out.error = name + ": " + out.error;
    return out;
}

ReadOutcome readAnimationFile(const QString& path) {
    // The printable form is for messages only; the file is opened by the path as given.
    const QString name = platform::printable(path);
    // Only a regular file, opened without waiting: a FIFO or a device at the
    // name is refused at once.
    const platform::FileRead file = platform::readRegularFile(path, kLargestFileBytes);
    if (!file.bytes) {
        // Tells a file over the limit from other read errors, so that it gets the same wording as
        // in readAnimationData.
        if (file.size > kLargestFileBytes)
            return failure(QString("%1: is %2 bytes, too large for an animation").arg(name).arg(file.size));
        return failure(name + ": " + file.error);
    }
    return readAnimationData(*file.bytes, name);
}

// An empty result means the file was written; otherwise the text names the file and the reason.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes) {
    if (auto why = platform::replaceFileWhole(path, bytes)) return platform::printable(path) + ": " + *why;
    return std::nullopt;
}

std::optional<QString> saveAnimationFile(const QString& path, const Animation& a) {
    return writeFileAtomically(path, animationToJson(a));
}

}  // namespace animation
