/*
 * Turns the text of a byte export back into an Animation. One of three parsers reads the text into
 * a Parsed: the header and Python parsers pull tokens from a Lexer, the JSON parser walks a
 * QJsonDocument. Parsed holds numbers still too wide or out of range, and toAnimation checks them
 * against the store's bounds before decoding bytes into frames. A problem found at any of these
 * steps throws a Refusal, which importByteExport turns into the outcome's error. The layout
 * options of the header and Python forms sit in a comment, so they are looked up only after the
 * last token has been read.
 */
#include "animation/firmware_import.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>
#include <vector>

#include "animation/animation_export.h"

namespace animation {
namespace {

// The count of bytes in a frame, and of the cells each byte carries.
constexpr int kN = panel::kRows;
// Numbers are read up to this and held there: far past anything in range,
// and no literal of any length overflows.
constexpr qint64 kHeldAt = qint64(1) << 40;

// What is wrong with the file; caught where the import starts.
struct Refusal {
    // Worded to follow the file's name and a colon. A text that starts with "not " is shown as it
    // stands; importByteExport tests for that prefix.
    QString why;
};

// Being noreturn lets callers dereference an optional right after the check that refuses when it
// is empty.
[[noreturn]] void refuse(const QString& why) { throw Refusal{why}; }

// A byte for a message: itself when printable ASCII, else \xNN.
QString shown(QByteArrayView text) {
    // At most 24 bytes are shown, so a huge token cannot flood the message.
    QString out;
    for (char c : text.first(std::min<qsizetype>(text.size(), 24))) {
        // A plain char may be signed, and a byte such as 0xe9 would then turn negative and print
        // as a long run of digits.
        const auto u = static_cast<unsigned char>(c);
        out += u >= 0x20 && u < 0x7f ? QString(QChar(u)) : QString("\\x%1").arg(u, 2, 16, QChar('0'));
    }
    if (text.size() > 24) out += "…";
    return out;
}

// What a byte export holds, before it is checked against the store's bounds.
struct Parsed {
    // -1 means not given yet. No parser can store a negative number, so parsePython also uses the
    // sign to notice a name set twice.
    qint64 frameCount = -1;
    qint64 periodMs = -1;
    // Kept in 64 bits so that 256 arrives in toAnimation as 256 and is refused there, not wrapped
    // to 0.
    std::vector<std::array<qint64, kN>> frames;
    // Empty optional: the file has no durations. An empty list is different: it was given, and
    // fails the count check in toAnimation.
    std::optional<std::vector<qint64>> durations;
    ExportOptions options;
};

// One token with the line it starts on. Its text is a view into the lexer's input, so a token must
// not outlive those bytes.
struct Token {
    enum Kind { End, Name, Number, Punct };
    Kind kind = End;
    QByteArrayView text;
    // Set for a Number only, and never above kHeldAt.
    qint64 value = 0;
    int line = 1;

    QString what() const {
        switch (kind) {
            case End: return "the end of the file";
            case Number: return "the number " + shown(text);
            default: return "'" + shown(text) + "'";
        }
    }
};

// The tokens of the C or Python subset Vudi writes, one at a time (a file
// of millions of numbers is refused at its 1002nd frame without having been
// held whole). Comments are kept for their Options line; a C "#define NAME
// NUMBER" is kept by name, any other directive passed over.
class Lexer {
public:
    enum class Syntax { C, Python };
    Lexer(const QByteArray& text, Syntax syntax) : text_(text), syntax_(syntax) {}

    // Hands out the peeked token first, so peeking never loses or repeats one.
    Token next() {
        if (peeked_) {
            Token t = *peeked_;
            peeked_.reset();
            return t;
        }
        return scan();
    }
    // Scans one token ahead and keeps it. The reference holds until the next call of next(), which
    // empties the slot. Comments and defines in front of the peeked token have been recorded by
    // then.
    const Token& peek() {
        if (!peeked_) peeked_ = scan();
        return *peeked_;
    }
    // The kind is tested first because an End token has empty text and no first character to read.
    bool nextIs(char punct) {
        const Token& t = peek();
        return t.kind == Token::Punct && t.text[0] == punct;
    }
    void expect(char punct) {
        const Token t = next();
        if (t.kind != Token::Punct || t.text[0] != punct)
            refuse(QString("line %1: %2 where '%3' belongs").arg(t.line).arg(t.what()).arg(punct));
    }
    Token expectName() {
        const Token t = next();
        if (t.kind != Token::Name) refuse(QString("line %1: %2 where a name belongs").arg(t.line).arg(t.what()));
        return t;
    }
    void expectName(QByteArrayView name) {
        const Token t = next();
        if (t.kind != Token::Name || t.text != name)
            refuse(QString("line %1: %2 where '%3' belongs").arg(t.line).arg(t.what(), shown(name)));
    }
    Token expectNumber() {
        const Token t = next();
        if (t.kind != Token::Number) refuse(QString("line %1: %2 where a number belongs").arg(t.line).arg(t.what()));
        return t;
    }

    // Holds only what has been scanned so far, so it is complete once End has been reached.
    const QList<QByteArray>& commentLines() const { return comments_; }
    // Also grows with scanning: an array size can use a #define only when it stands earlier in the
    // file.
    const QHash<QByteArray, qint64>& defines() const { return defines_; }

private:
    bool at(qsizetype i, char c) const { return i < text_.size() && text_[i] == c; }
    // Spelled out for ASCII so that the locale plays no part; bytes from 0x80 up are not name
    // characters.
    static bool isNameChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }

    // Splits a block comment into lines and trims each, so that optionsFromComment can find its
    // line by how it starts, whatever the indentation.
    void keepComment(QByteArrayView text) {
        for (const QByteArray& l : text.toByteArray().split('\n')) comments_ += l.trimmed();
    }

    void directive(QByteArrayView text) {
        const QList<QByteArray> words = text.toByteArray().simplified().split(' ');
        if (words.size() != 3 || words[0] != "define") return;
        // X_STORAGE PROGMEM, or a value no number: not one the arrays use.
        Token t;
        // The value goes through a lexer of its own, so it obeys the same number rules as the
        // arrays. A value that lexer refuses, such as 08, makes the directive one to pass over,
        // not an error in the file.
        try {
            Lexer value(words[2], Syntax::C);
            t = value.scan();
            // The second scan must find the end: the whole word has to be one number, so 5; does
            // not count.
            if (t.kind != Token::Number || value.scan().kind != Token::End) return;
        } catch (const Refusal&) {
            return;
        }
        // This stands outside the try block, so the refusal reaches the importer instead of being
        // swallowed as an unusable value.
        if (defines_.contains(words[1]))
            refuse(QString("line %1: '%2' is defined twice").arg(line_).arg(shown(words[1])));
        defines_.insert(words[1], t.value);
    }

    // First skips blanks, comments and directives, recording what they hold, then reads a single
    // token. At the end of the text it returns an End token, and does so again on each further
    // call.
    Token scan() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                // The only place that marks a line start. Blanks leave the mark alone, so an
                // indented '#' still begins a directive.
                ++line_, ++pos_, lineStart_ = true;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (syntax_ == Syntax::C && c == '/' && at(pos_ + 1, '*')) {
                const qsizetype end = text_.indexOf("*/", pos_ + 2);
                if (end < 0) refuse(QString("line %1: a comment that never ends").arg(line_));
                const QByteArrayView body = QByteArrayView(text_).sliced(pos_ + 2, end - pos_ - 2);
                keepComment(body);
                // The jump to the comment's end skips its newlines, so they are counted here to
                // keep later messages on the right line.
                line_ += int(body.count('\n'));
                pos_ = end + 2, lineStart_ = false;
            } else if ((syntax_ == Syntax::C && c == '/' && at(pos_ + 1, '/')) ||
                       (syntax_ == Syntax::Python && c == '#') || (syntax_ == Syntax::C && c == '#' && lineStart_)) {
                // Stops in front of the newline and leaves it to the loop above, which counts the
                // line and marks the next one's start.
                qsizetype end = text_.indexOf('\n', pos_);
                if (end < 0) end = text_.size();
                const qsizetype from = pos_ + (c == '#' ? 1 : 2);
                const QByteArrayView body = QByteArrayView(text_).sliced(from, end - from);
                if (c == '#' && syntax_ == Syntax::C)
                    directive(body);
                else
                    keepComment(body);
                pos_ = end;
            } else {
                break;
            }
        }
        Token t;
        t.line = line_;
        if (pos_ >= text_.size()) return t;
        lineStart_ = false;
        const qsizetype from = pos_;
        const char c = text_[pos_];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
            while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
            t.kind = Token::Name;
        } else if (c >= '0' && c <= '9') {
            // In Python as in C, 0x or 0X starts a hex number.
            const bool hex = c == '0' && (at(pos_ + 1, 'x') || at(pos_ + 1, 'X'));
            pos_ += hex ? 2 : 0;
            const qsizetype digits = pos_;
            // Builds the value digit by digit: 0x1f gives 1, then 1 * 16 + 15 = 31. A character
            // that is no digit of the base ends the loop.
            for (; pos_ < text_.size(); ++pos_) {
                const char d = text_[pos_];
                const int v = d >= '0' && d <= '9'          ? d - '0'
                              : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                              : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                            : -1;
                if (v < 0) break;
                // Holding at 2^40 after each digit keeps the next product below 2^45, well inside
                // 64 bits, however long the number is.
                t.value = std::min(kHeldAt, t.value * (hex ? 16 : 10) + v);
            }
            // 0x with no digits, 12u, 0x1g, 08 where C would read octal.
            const bool octal = !hex && c == '0' && pos_ - from > 1;
            // A lone 0 is one character long and passes; 08 is two and does not. A name character
            // straight after the digits, as in 12u, also makes the number bad. The rest of the
            // word is then swallowed so that the message shows it whole.
            const bool bad = pos_ == digits || octal || (pos_ < text_.size() && isNameChar(text_[pos_]));
            while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
            t.kind = Token::Number;
            t.text = QByteArrayView(text_).sliced(from, pos_ - from);
            if (bad) refuse(QString("line %1: %2 is not a number Vudi writes").arg(line_).arg(shown(t.text)));
            return t;
        } else if (QByteArrayView("{}[],;=").contains(c)) {
            ++pos_;
            t.kind = Token::Punct;
        } else {
            // A minus sign, a decimal point and a quote all end here, so no token is negative,
            // fractional or a string.
            refuse(QString("line %1: unexpected character '%2'").arg(line_).arg(shown(QByteArrayView(&c, 1))));
        }
        t.text = QByteArrayView(text_).sliced(from, pos_ - from);
        return t;
    }

    // A reference, not a copy: the bytes must outlive the lexer and the tokens it gave out.
    const QByteArray& text_;
    Syntax syntax_;
    qsizetype pos_ = 0;
    int line_ = 1;
    // True while only blanks have been seen on the current line; a C '#' is a directive only then.
    bool lineStart_ = true;
    std::optional<Token> peeked_;
    QList<QByteArray> comments_;
    QHash<QByteArray, qint64> defines_;
};

// The one of a choice's two values that `word` names.
template <typename Choice>
std::optional<Choice> named(QByteArrayView word, Choice a, Choice b) {
    // The accepted words are those wordFor gives for the two values, so there is no second
    // spelling table to keep in step.
    if (word == wordFor(a)) return a;
    if (word == wordFor(b)) return b;
    return std::nullopt;
}

// "Options: --layout columns --bit-order lsb --invert --frames stored", the
// one line of the comment that says how the bytes are laid out.
ExportOptions optionsFromComment(const QList<QByteArray>& lines) {
    std::optional<QByteArray> found;
    for (const QByteArray& l : lines) {
        if (!l.startsWith("Options:")) continue;
        // Two lines are refused even when they agree, so there is never a choice of which one to
        // believe.
        if (found) refuse("its comment has two Options lines");
        // Drops the eight characters of "Options:" and squeezes the blanks, so the split below
        // gives no empty words between options.
        found = l.mid(8).simplified();
    }
    if (!found)
        refuse("its comment does not say how its bytes are laid out (no \"Options: --layout … --bit-order …\" line)");
    ExportOptions o;
    bool layout = false, bitOrder = false, invert = false, frames = false;
    const QList<QByteArray> words = found->split(' ');
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QByteArray& w = words[i];
        // Empty after the last word, so an option at the very end without its value is not taken
        // and gets refused below.
        const QByteArray value = i + 1 < words.size() ? words[i + 1] : QByteArray();
        auto once = [&](bool& seen) {
            if (seen) refuse("its Options line says " + shown(w) + " twice");
            seen = true;
        };
        // The option's value when `value` is one it takes.
        auto take = [&](bool& seen, auto& to, auto a, auto b) {
            // A value that is neither a nor b leaves everything untouched, and the option falls
            // through to the refusal that quotes both words.
            const auto chosen = named(value, a, b);
            if (!chosen) return false;
            once(seen);
            to = *chosen;
            // Steps over the value. In "--layout columns --invert" the word at 0 takes the one at
            // 1, and the loop goes on at 2.
            ++i;
            return true;
        };
        const bool taken = (w == "--layout" && take(layout, o.layout, ByteLayout::Columns, ByteLayout::Rows)) ||
                           (w == "--bit-order" && take(bitOrder, o.bitOrder, BitOrder::Lsb, BitOrder::Msb)) ||
                           (w == "--frames" && take(frames, o.frames, ExportFrames::Playing, ExportFrames::Stored));
        if (taken) continue;
        if (w != "--invert")
            refuse("its Options line holds \"" + shown(w) + (value.isEmpty() ? QString() : " " + shown(value)) +
                   "\", which is not an option Vudi writes");
        once(invert);
        o.invert = true;
    }
    // A missing --frames or --invert leaves the default in ExportOptions; the two asked for here
    // decide which cell a bit stands for, so they must be given.
    if (!layout || !bitOrder) refuse("its Options line does not give both --layout and --bit-order");
    return o;
}

// A list of numbers between `open` and `close` (a trailing comma allowed),
// at most `most` of them.
void readNumbers(Lexer& in, char open, char close, int most, const QString& what, std::vector<qint64>& out) {
    in.expect(open);
    // {1, 2,} and {} both pass, the latter leaving out empty; {,} fails, since a number must come
    // before each comma. Callers check for too few.
    while (!in.nextIs(close)) {
        const Token t = in.expectNumber();
        // Checked before the number is stored, so the list never grows past its limit, however
        // long the file's list is.
        if (int(out.size()) == most) refuse(QString("line %1: %2 holds more than %3").arg(t.line).arg(what).arg(most));
        out.push_back(t.value);
        if (!in.nextIs(close)) in.expect(',');
    }
    in.expect(close);
}

// The frames: a list of lists of seven bytes.
void readFrames(Lexer& in, char open, char close, std::vector<std::array<qint64, kN>>& out) {
    in.expect(open);
    while (!in.nextIs(close)) {
        // Taken before the frame is read, so that the messages point at the line where it starts.
        const int line = in.peek().line;
        // Refuses as the 1002nd frame begins, before any of it is read.
        if (int(out.size()) == FrameStore::kFrames)
            refuse(QString("line %1: it holds more than %2 frames; Vudi holds at most %2")
                       .arg(line)
                       .arg(FrameStore::kFrames));
        std::vector<qint64> bytes;
        readNumbers(in, open, close, kN, QString("frame %1").arg(out.size()), bytes);
        // Only too few bytes can arrive here, since readNumbers refuses an eighth. The copy below
        // needs exactly seven to fill the array and stay inside it.
        if (bytes.size() != std::size_t(kN))
            refuse(QString("line %1: frame %2 has %3 bytes; a frame is %4")
                       .arg(line)
                       .arg(out.size())
                       .arg(bytes.size())
                       .arg(kN));
        out.push_back({});
        std::copy(bytes.begin(), bytes.end(), out.back().begin());
        if (!in.nextIs(close)) in.expect(',');
    }
    in.expect(close);
}

// Finds a #define by its ending, because the front part varies with the export's name:
// BLINK_FRAME_COUNT is found by _FRAME_COUNT. The hash has no useful order, so two matches are
// refused, not decided by whichever comes first.
qint64 defined(const Lexer& in, QByteArrayView ending, const QString& what) {
    std::optional<qint64> value;
    for (auto it = in.defines().begin(); it != in.defines().end(); ++it) {
        if (!it.key().endsWith(ending)) continue;
        if (value) refuse("it defines two " + what);
        value = it.value();
    }
    if (!value) refuse("it has no #define …" + shown(ending));
    return *value;
}

// The header: the #defines of the count and the period, then
//   static const unsigned char name_frames[NAME_FRAME_COUNT][7] NAME_STORAGE = {{…}, …};
// and, when it holds them, static const unsigned int name_durations_ms[…].
Parsed parseHeader(const QByteArray& text) {
    Lexer in(text, Lexer::Syntax::C);
    Parsed p;
    bool frames = false;
    qint64 framesRows = 0, framesBytes = 0, durationsDim = -1;
    // Each turn reads one whole declaration, up to its semicolon. The two arrays may come in
    // either order.
    while (in.peek().kind != Token::End) {
        in.expectName("static");
        in.expectName("const");
        in.expectName("unsigned");
        const Token type = in.expectName();
        const Token name = in.expectName();
        // Element type and name ending must agree; an unsigned int array called x_frames is
        // neither kind and is refused.
        const bool bytes = type.text == "char" && name.text.endsWith("_frames");
        const bool durations = type.text == "int" && name.text.endsWith("_durations_ms");
        if (!bytes && !durations)
            refuse(QString("line %1: '%2' is not an array Vudi writes").arg(name.line).arg(shown(name.text)));
        if ((bytes && frames) || (durations && p.durations))
            refuse(QString("line %1: a second array '%2'").arg(name.line).arg(shown(name.text)));
        std::vector<qint64> dims;
        while (in.nextIs('[')) {
            in.expect('[');
            // A size is a plain number or a name already defined above. Anything else, such as an
            // empty pair of brackets, is refused.
            const Token d = in.next();
            if (d.kind == Token::Number)
                dims.push_back(d.value);
            else if (d.kind == Token::Name && in.defines().contains(d.text.toByteArray()))
                dims.push_back(in.defines().value(d.text.toByteArray()));
            else
                refuse(QString("line %1: %2 where the array's size belongs").arg(d.line).arg(d.what()));
            in.expect(']');
            // Checked inside the loop so that an endless row of brackets stops at the third.
            if (dims.size() > 2)
                refuse(QString("line %1: '%2' has too many dimensions").arg(d.line).arg(shown(name.text)));
        }
        if (dims.size() != (bytes ? 2u : 1u))
            refuse(QString("line %1: '%2' is not sized as Vudi sizes it").arg(name.line).arg(shown(name.text)));
        // At most one name may stand between the sizes and the '='; its text is not looked at.
        if (in.peek().kind == Token::Name) in.next();  // NAME_STORAGE
        in.expect('=');
        if (bytes) {
            frames = true;
            framesRows = dims[0], framesBytes = dims[1];
            readFrames(in, '{', '}', p.frames);
        } else {
            durationsDim = dims[0];
            // Made before reading, so that an empty list still counts as given and a second array
            // is noticed.
            p.durations.emplace();
            readNumbers(in, '{', '}', FrameStore::kFrames, "its durations", *p.durations);
        }
        in.expect(';');
    }
    if (!frames) refuse("it has no frames array (static const unsigned char …_frames[…][7])");
    // Looked up after the last token, when the table of defines is complete.
    p.frameCount = defined(in, "_FRAME_COUNT", "frame counts");
    p.periodMs = defined(in, "_PERIOD_MS", "periods");
    // Compares the declared sizes with the count. How many frames were really listed is checked in
    // toAnimation, for all three kinds of file.
    if (framesRows != p.frameCount || framesBytes != kN)
        refuse(QString("its frames array is sized [%1][%2], not [%3][%4]")
                   .arg(framesRows)
                   .arg(framesBytes)
                   .arg(p.frameCount)
                   .arg(kN));
    if (p.durations && durationsDim != p.frameCount)
        refuse(QString("its durations array is sized [%1], not [%2]").arg(durationsDim).arg(p.frameCount));
    p.options = optionsFromComment(in.commentLines());
    return p;
}

// The Python module: FRAME_COUNT = n, PERIOD_MS = n, DURATIONS_MS = [...],
// FRAMES = [[...], ...].
Parsed parsePython(const QByteArray& text) {
    Lexer in(text, Lexer::Syntax::Python);
    Parsed p;
    bool frames = false;
    while (in.peek().kind != Token::End) {
        const Token name = in.expectName();
        in.expect('=');
        // For the two plain numbers. A value of 0 or more means the name was set before, as fields
        // start at -1 and tokens are never negative.
        auto number = [&](qint64& to) {
            if (to >= 0) refuse(QString("line %1: '%2' is set twice").arg(name.line).arg(shown(name.text)));
            to = in.expectNumber().value;
        };
        if (name.text == "FRAME_COUNT") {
            number(p.frameCount);
        } else if (name.text == "PERIOD_MS") {
            number(p.periodMs);
        } else if (name.text == "DURATIONS_MS" && !p.durations) {
            // A second DURATIONS_MS or FRAMES fails the condition of its branch and ends in the
            // last one, whose message covers both cases.
            p.durations.emplace();
            readNumbers(in, '[', ']', FrameStore::kFrames, "DURATIONS_MS", *p.durations);
        } else if (name.text == "FRAMES" && !frames) {
            frames = true;
            readFrames(in, '[', ']', p.frames);
        } else {
            refuse(QString("line %1: '%2' is not a name Vudi writes (or is set twice)")
                       .arg(name.line)
                       .arg(shown(name.text)));
        }
    }
    if (p.frameCount < 0) refuse("it has no FRAME_COUNT");
    if (p.periodMs < 0) refuse("it has no PERIOD_MS");
    if (!frames) refuse("it has no FRAMES");
    p.options = optionsFromComment(in.commentLines());
    return p;
}

// Accepts a JSON number without a fraction, from 0 up: 12.0 passes, 12.5 and "12" do not.
qint64 wholeNumber(const QJsonValue& v, const QString& what) {
    const double d = v.toDouble(-1);
    if (!v.isDouble() || d < 0 || d != std::floor(d)) refuse(what + " is not a whole number");
    // Held before the conversion, because turning a double too large for qint64 into one is
    // undefined. 1e300 becomes 2^40, which the range checks then refuse.
    return d >= double(kHeldAt) ? kHeldAt : qint64(d);
}

// Fills the same Parsed as the text parsers. QJsonDocument has the whole file in memory first, so
// the limits here bound what is copied out of it. Keys it does not ask for are ignored.
Parsed parseJson(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        refuse(QString("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject()) refuse("not a Vudi export: the JSON is not an object");
    const QJsonObject o = doc.object();
    // The keys an export must have; durationsMs is optional and read at the end.
    for (const char* key : {"frames", "frameCount", "periodMs", "layout", "bitOrder", "inverted"})
        if (!o.contains(key)) refuse(QString("not a Vudi export: the JSON has no \"%1\"").arg(key));
    Parsed p;
    p.frameCount = wholeNumber(o.value("frameCount"), "\"frameCount\"");
    p.periodMs = wholeNumber(o.value("periodMs"), "\"periodMs\"");
    const auto layout = named(o.value("layout").toString().toUtf8(), ByteLayout::Columns, ByteLayout::Rows);
    const auto bitOrder = named(o.value("bitOrder").toString().toUtf8(), BitOrder::Lsb, BitOrder::Msb);
    if (!layout) refuse("\"layout\" is not \"columns\" or \"rows\"");
    if (!bitOrder) refuse("\"bitOrder\" is not \"lsb\" or \"msb\"");
    if (!o.value("inverted").isBool()) refuse("\"inverted\" is not true or false");
    p.options.layout = *layout;
    p.options.bitOrder = *bitOrder;
    p.options.invert = o.value("inverted").toBool();
    if (!o.value("frames").isArray()) refuse("\"frames\" is not a list");
    const QJsonArray frames = o.value("frames").toArray();
    if (frames.size() > FrameStore::kFrames)
        refuse(QString("it holds %1 frames; Vudi holds at most %2").arg(frames.size()).arg(FrameStore::kFrames));
    for (qsizetype f = 0; f < frames.size(); ++f) {
        const QJsonArray bytes = frames[f].toArray();
        // toArray gives an empty array for a value that is not a list, so the type is tested as
        // well as the size.
        if (!frames[f].isArray() || bytes.size() != kN)
            refuse(QString("frame %1 is not a list of %2 bytes").arg(f).arg(kN));
        p.frames.push_back({});
        for (int b = 0; b < kN; ++b)
            p.frames.back()[std::size_t(b)] = wholeNumber(bytes[b], QString("frame %1, byte %2").arg(f).arg(b));
    }
    if (o.contains("durationsMs")) {
        if (!o.value("durationsMs").isArray()) refuse("\"durationsMs\" is not a list");
        const QJsonArray durations = o.value("durationsMs").toArray();
        if (durations.size() > FrameStore::kFrames)
            refuse(
                QString("it holds %1 durations; Vudi holds at most %2").arg(durations.size()).arg(FrameStore::kFrames));
        p.durations.emplace();
        for (qsizetype f = 0; f < durations.size(); ++f)
            p.durations->push_back(wholeNumber(durations[f], QString("the duration of frame %1").arg(f)));
    }
    return p;
}

// The checks shared by the three parsers. The count is bounded and matched with the lists first,
// because the loop below indexes frames and durations by it.
Animation toAnimation(const Parsed& p) {
    if (p.frameCount < 1 || p.frameCount > FrameStore::kFrames)
        refuse(QString("it says it holds %1 frames; Vudi holds 1 to %2").arg(p.frameCount).arg(FrameStore::kFrames));
    if (qint64(p.frames.size()) != p.frameCount)
        refuse(QString("its frame count is %1, but its frames are %2").arg(p.frameCount).arg(p.frames.size()));
    if (p.periodMs < kShortestPeriodMs || p.periodMs > kLongestPeriodMs)
        refuse(QString("its period is %1 ms; Vudi plays frames of %2 to %3 ms")
                   .arg(p.periodMs)
                   .arg(kShortestPeriodMs)
                   .arg(kLongestPeriodMs));
    if (p.durations && qint64(p.durations->size()) != p.frameCount)
        refuse(QString("it holds %1 durations for %2 frames").arg(p.durations->size()).arg(p.frameCount));
    // The bit a byte of seven cells leaves unused.
    const int unused = p.options.bitOrder == BitOrder::Lsb ? 7 : 0;
    Animation a;
    a.periodMs = int(p.periodMs);
    // Frame numbers start at 0: for 12 frames this is 11.
    a.editFrame = std::int16_t(p.frameCount - 1);
    for (int f = 0; f < int(p.frameCount); ++f) {
        ExportedBytes bytes{};
        for (int b = 0; b < kN; ++b) {
            const qint64 v = p.frames[std::size_t(f)][std::size_t(b)];
            // Numbers held at kHeldAt by the parsers are caught here too. The check must come
            // before the narrowing to eight bits below.
            if (v > 255) refuse(QString("frame %1, byte %2 is %3, not a byte (0 to 255)").arg(f).arg(b).arg(v));
            if ((v >> unused) & 1)
                refuse(QString("frame %1, byte %2 is 0x%3: bit %4 is not a cell in this layout")
                           .arg(f)
                           .arg(b)
                           .arg(v, 2, 16, QChar('0'))
                           .arg(unused));
            bytes[std::size_t(b)] = std::uint8_t(v);
        }
        a.frames.frame(f) = frameFromExported(bytes, p.options);
        if (!p.durations) continue;
        const qint64 d = (*p.durations)[std::size_t(f)];
        // Tested before the comparison with the period, so a duration out of range is refused even
        // when it equals the period. With a period of 100, durations of 100 and 250 give only the
        // second frame its own.
        if (d < kShortestDurationMs || d > kLongestDurationMs)
            refuse(QString("frame %1 is shown for %2 ms; a frame is shown for %3 to %4 ms")
                       .arg(f)
                       .arg(d)
                       .arg(kShortestDurationMs)
                       .arg(kLongestDurationMs));
        // The period where the frame has no duration of its own.
        if (d != p.periodMs) a.frames.setDurationMs(f, int(d));
    }
    return a;
}

}  // namespace

// Gives nothing both for a suffix exportFormatFor does not know and for a format that is not one
// of these three.
std::optional<ByteExport> byteExportFor(const QString& path) {
    const std::optional<ExportFormat> format = exportFormatFor(path);
    if (format == ExportFormat::Header) return ByteExport::Header;
    if (format == ExportFormat::Json) return ByteExport::Json;
    if (format == ExportFormat::Python) return ByteExport::Python;
    return std::nullopt;
}

// Catches each Refusal thrown below it, so a bad file comes back as an error text, not as an
// exception.
ReadOutcome importByteExport(const QByteArray& bytes, const QString& name, ByteExport kind) {
    ReadOutcome out;
    try {
        // The size is checked before anything is parsed or searched.
        if (bytes.size() > kLargestFileBytes) refuse(QString("is %1 bytes, too large for an export").arg(bytes.size()));
        if (bytes.trimmed().isEmpty()) refuse("empty file");
        const Parsed p = kind == ByteExport::Header ? parseHeader(bytes)
                         : kind == ByteExport::Json ? parseJson(bytes)
                                                    : parsePython(bytes);
        // Assigned only when toAnimation has returned, so a refusal at the last byte leaves no
        // partial animation in the outcome.
        out.animation = toAnimation(p);
    } catch (const Refusal& r) {
        // A file that does not even say it is one (a header of other code).
        const char* what = kind == ByteExport::Header ? "a C header" : kind == ByteExport::Json ? "JSON" : "Python";
        // Decides the wording only. A file with the export's mark, or a reason that already says
        // what the file is not, gets the bare reason. Otherwise the reason goes in brackets: a
        // header of other code reads "x.h: not a C header that Vudi exported (…)".
        out.error = bytes.contains("Exported by Vudi") || r.why.startsWith("not ") || r.why == "empty file"
                        ? name + ": " + r.why
                        : name + ": not " + what + " that Vudi exported (" + r.why + ")";
    }
    return out;
}

}  // namespace animation
