// The frames as firmware takes them, read back by the tools firmware is
// built with: the header compiled and run by the build's compiler (and
// compiled by avr-gcc for an Arduino Uno, where it is installed), the Python
// module parsed by Python's own parser, the JSON by a JSON parser. What each
// gives back, decoded as its comment says, is the frames exported.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "animation/animation_export.h"
#include "drawn_animation.h"
#include "run_program.h"

using animation::Animation;
using animation::BitOrder;
using animation::ByteLayout;
using animation::ExportFrames;
using animation::ExportOptions;
using animation::FrameStore;
using testing_support::drawn;
using testing_support::run;

namespace {

// Pairs a recipe with the label that SCOPED_TRACE prints, so that a failure deep in the nested
// loops names its animation.
struct Drawn {
    const char* name;
    Animation a;
};

// The order is part of the contract: other tests take animations()[1] for a frame with its own
// duration and animations()[4] for a full store that is not all lit. Add new entries at the end.
// Cell k is row k % 7 of column k / 7.
std::vector<Drawn> animations() {
    // Frame 0 lights k = 2 (column 0, row 2) and frame 1 lights k = 9 (column 1, row 2), so
    // swapped frames or swapped axes would show.
    Animation timed = drawn(2, 1, 50, [](int f, int k) { return k == 7 * f + 2; });
    timed.frames.setDurationMs(1, 10000);
    // Frames after editFrame: stored, but they do not play.
    Animation beyond = drawn(5, 2, 50, [](int f, int k) { return (k + f) % 4 == 0; });
    // This duration belongs to a frame past editFrame, so a Stored export has a duration of its
    // own to write and a Playing export of the same animation has none.
    beyond.frames.setDurationMs(4, 300);
    return {
        {"one frame", drawn(1, 0, 50, [](int, int k) { return k == 6; })},
        {"two frames, one with a duration of its own", timed},
        {"frames stored after the ones that play", beyond},
        {"1001 frames, every cell lit", drawn(1001, 1000, 50, [](int, int) { return true; })},
        {"1001 frames", drawn(1001, 1000, 50, [](int f, int k) { return (f * 3 + k * 7) % 5 < 2; })},
    };
}

struct Options {
    const char* name;
    ExportOptions o;
};

// The last test fills in its expected phrases by position in this table, and the header test picks
// out the last entry by its name. Reordering or renaming entries means changing both.
std::vector<Options> optionTable() {
    ExportOptions rowsMsb;
    rowsMsb.layout = ByteLayout::Rows;
    rowsMsb.bitOrder = BitOrder::Msb;
    ExportOptions inverted;
    inverted.invert = true;
    ExportOptions playing;
    playing.frames = ExportFrames::Playing;
    // Starts as a copy of rowsMsb, so this entry differs from the defaults in all four options at
    // once.
    ExportOptions everything = rowsMsb;
    everything.invert = true;
    everything.frames = ExportFrames::Playing;
    return {{"columns, lsb", {}},
            {"rows, msb", rowsMsb},
            {"inverted", inverted},
            {"the frames that play", playing},
            {"rows, msb, inverted, playing", everything}};
}

// "count period", the durations, then a line of seven bytes a frame: what
// every reader below prints, and what the animation should give.
QString expectedText(const Animation& whole, const ExportOptions& o) {
    // Cut down to the exported frames first: under Playing, the count, the durations and the bytes
    // must all leave out frames after editFrame.
    const Animation a = animation::exportedPart(whole, o);
    QString s = QString("%1 %2\n").arg(a.usedFrames()).arg(a.periodMs);
    // shownMs gives the time a frame is on screen, whether from its own duration or the period.
    // For the two-frame animation with default options the whole text is "2 50", "50 10000", "4 0
    // 0 0 0 0 0", "0 4 0 0 0 0 0", a line each; the 4 is row 2, bit 2.
    for (int f = 0; f < a.usedFrames(); ++f) s += QString::number(a.shownMs(f)) + (f + 1 < a.usedFrames() ? " " : "\n");
    for (int f = 0; f < a.usedFrames(); ++f) {
        const auto bytes = animation::exportedBytes(a.frames.frame(f), o);
        for (int c = 0; c < 7; ++c) s += QString::number(bytes[std::size_t(c)]) + (c < 6 ? " " : "\n");
    }
    return s;
}

// The frames the printed bytes show, read as the export's comment says.
std::vector<FrameStore::Frame> framesOfText(const QString& text, const ExportOptions& o) {
    std::vector<FrameStore::Frame> out;
    // The text ends in a newline; without SkipEmptyParts the empty piece after it would count as
    // one more frame.
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList b = lines[i].split(' ');
        animation::ExportedBytes bytes{};
        // A line with fewer than seven numbers leaves the remaining bytes at zero instead of
        // reading past the list, and the comparison of frames then reports it.
        for (int c = 0; c < 7 && c < b.size(); ++c) bytes[std::size_t(c)] = std::uint8_t(b[c].toInt());
        out.push_back(animation::frameFromExported(bytes, o));
    }
    return out;
}

// Checks the cells rather than the text: the printed bytes are decoded with the same options and
// compared with the source frames. expectedText alone would not notice bytes that are encoded
// consistently but cannot be turned back into the picture.
void expectSameFrames(const QString& text, const Animation& whole, const ExportOptions& o) {
    const Animation a = animation::exportedPart(whole, o);
    const auto frames = framesOfText(text, o);
    // The sizes must agree before the loop indexes frames. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(int(frames.size()), a.usedFrames());
    for (int f = 0; f < a.usedFrames(); ++f) ASSERT_EQ(frames[std::size_t(f)], a.frames.frame(f)) << "frame " << f;
}

// Writes a C program that prints the header's contents in the form of expectedText. `lower`
// prefixes the arrays and `upper` the macros. With `durations` false the program must not name the
// durations array, so it prints the period for each frame, cast to unsigned to match %u, since a
// format warning would fail the build under -Werror.
QByteArray headerDriver(const QString& header, const QByteArray& lower, const QByteArray& upper, bool durations) {
    // Only the bare file name goes into the #include, so the driver has to be written to the same
    // directory as the header.
    return "#include <stdio.h>\n#include \"" + QFileInfo(header).fileName().toUtf8() +
           "\"\nint main(void) {\n  int f, c;\n  printf(\"%d %d\\n\", " + upper + "_FRAME_COUNT, " + upper +
           "_PERIOD_MS);\n  for (f = 0; f < " + upper + "_FRAME_COUNT; ++f) printf(f + 1 < " + upper +
           "_FRAME_COUNT ? \"%u \" : \"%u\\n\", " +
           (durations ? lower + "_durations_ms[f]" : "(unsigned)" + upper + "_PERIOD_MS") + ");\n  for (f = 0; f < " +
           upper + "_FRAME_COUNT; ++f)\n    for (c = 0; c < 7; ++c) printf(c < 6 ? \"%d \" : \"%d\\n\", " + lower +
           "_frames[f][c]);\n  return 0;\n}\n";
}

// The file is flushed and closed when f goes out of scope, so a compiler started after this
// returns sees all of it. Truncate matters because driver.c is rewritten for each case and a
// shorter text must not keep the tail of a longer one.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Has to agree with the exporter on whether the header gets a durations array, because
// headerDriver names that array on this answer. The five-frame animation gives true for Stored,
// through frame 4's 300 ms, and false for Playing.
bool hasOwnDurations(const Animation& whole, const ExportOptions& o) {
    const Animation a = animation::exportedPart(whole, o);
    for (int f = 0; f < a.usedFrames(); ++f)
        if (a.frames.durationMs(f) > 0) return true;
    return false;
}

}  // namespace

TEST(FirmwareExport, TheHeaderCompilesWarningFreeAsCAndCxxAndHoldsTheFrames) {
    QTemporaryDir dir;
    for (const Drawn& d : animations())
        for (const Options& opt : optionTable()) {
            // The long animations once, with the options that change most.
            if (d.a.usedFrames() > 100 && std::string(opt.name) != "rows, msb, inverted, playing") continue;
            SCOPED_TRACE(std::string(d.name) + ", " + opt.name);
            const QString header = dir.filePath("wave.h");
            // exportAnimation's result tests true on failure, hence ASSERT_FALSE.
            ASSERT_FALSE(animation::exportAnimation(d.a, header, opt.o));
            write(dir.filePath("driver.c"), headerDriver(header, "wave", "WAVE", hasOwnDurations(d.a, opt.o)));
            // The compiler applies -x to the files named after it, so these flags must come before
            // driver.c; they override what the .c ending would select.
            for (const QStringList& language :
                 {QStringList{"-x", "c++", "-std=c++20"}, QStringList{"-x", "c", "-std=c99"}}) {
                SCOPED_TRACE(language.join(' ').toStdString());
                int status = 0;
                const QString exe = dir.filePath("driver");
                const QString out = run(CXX_COMPILER,
                                        language + QStringList{"-Wall", "-Wextra", "-Werror", "-pedantic",
                                                               dir.filePath("driver.c"), "-o", exe},
                                        &status);
                // Stops before running anything: the executable's path is the same in every round,
                // so after a failed build an earlier program could still be there.
                ASSERT_EQ(status, 0) << out.toStdString();
                const QString printed = run(exe, {}, &status);
                EXPECT_EQ(printed, expectedText(d.a, opt.o));
                expectSameFrames(printed, d.a, opt.o);
            }
        }
}

// On an Arduino Uno (2 KB of RAM) the frames stay in flash: the arrays are in
// .progmem.data, and a full store builds for it.
TEST(FirmwareExport, OnAvrTheArraysAreInFlash) {
    const QString avrGcc = QStandardPaths::findExecutable("avr-gcc");
    const QString avrObjdump = QStandardPaths::findExecutable("avr-objdump");
    // Both tools are needed, one to build and one to read the sections, so lacking either skips
    // the test rather than failing it.
    if (avrGcc.isEmpty() || avrObjdump.isEmpty()) GTEST_SKIP() << "avr-gcc is not installed (./dev setup installs it)";
    QTemporaryDir dir;
    // Copied out of the temporary vector. Its frames take 1001 * 7 = 7007 bytes, more than three
    // times the chip's RAM.
    Animation a = animations()[4].a;
    // Gives the export a reason to write wave_durations_ms, which uno.c reads.
    a.frames.setDurationMs(7, 250);
    ASSERT_FALSE(animation::exportAnimation(a, dir.filePath("wave.h")));
    // The two functions have external linkage and use both arrays, so the optimiser has to keep
    // the arrays in the object file for objdump to list. uno.c includes nothing but the header,
    // which must therefore bring in the pgm_read macros itself.
    write(dir.filePath("uno.c"),
          "#include \"wave.h\"\nunsigned char column(int f, int c) { return pgm_read_byte(&wave_frames[f][c]); }\n"
          "unsigned int duration(int f) { return pgm_read_word(&wave_durations_ms[f]); }\n");
    int status = 0;
    // Compiled with -c only, so no main is needed.
    const QString out = run(avrGcc,
                            {"-mmcu=atmega328p", "-Os", "-std=c99", "-Wall", "-Wextra", "-Werror", "-pedantic", "-c",
                             dir.filePath("uno.c"), "-o", dir.filePath("uno.o")},
                            &status);
    ASSERT_EQ(status, 0) << out.toStdString();
    const QString symbols = run(avrObjdump, {"-t", dir.filePath("uno.o")}, &status);
    ASSERT_EQ(status, 0) << symbols.toStdString();
    for (const char* name : {"wave_frames", "wave_durations_ms"}) {
        // objdump ends each symbol's line with its name; the whitespace before and the $ after
        // keep longer names that contain this one from matching.
        const QStringList lines = symbols.split('\n').filter(QRegularExpression(QString("\\s%1$").arg(name)));
        ASSERT_EQ(lines.size(), 1) << name << "\n" << symbols.toStdString();
        EXPECT_TRUE(lines[0].contains(".progmem.data")) << lines[0].toStdString();
    }
}

// Names from file names: C identifiers, distinct for the names people give
// (two Russian names no longer both give vudi_frames), so that two headers
// go into one program.
TEST(FirmwareExport, NamesComeFromTheFileNameAsDistinctCIdentifiers) {
    // The pairs fix the rules: other characters become underscores, a leading digit gets the
    // prefix vudi_, a leading underscore is dropped, Cyrillic is transliterated (ь vanishes),
    // another letter becomes u and its hexadecimal code point (波 is U+6CE2), and a name with
    // nothing left becomes vudi.
    struct Case {
        const char* baseName;
        const char* identifier;
    } cases[] = {
        {"wave", "wave"},
        {"3 frames-v2.final", "vudi_3_frames_v2_final"},
        {"_Reserved", "Reserved"},
        {"волна", "volna"},
        {"Щука-ёж", "Shchuka_yozh"},
        {"огонь", "ogon"},
        {"波", "u6ce2"},
        {"a波b", "a_u6ce2_b"},
        {"!!", "vudi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(animation::identifierFrom(QString::fromUtf8(c.baseName)), QByteArray(c.identifier)) << c.baseName;

    QTemporaryDir dir;
    const Animation a = animations()[1].a;
    // Both headers hold the same animation, so only the names made from their file names keep them
    // apart.
    ASSERT_FALSE(animation::exportAnimation(a, dir.filePath(QString::fromUtf8("волна.h"))));
    ASSERT_FALSE(animation::exportAnimation(a, dir.filePath(QString::fromUtf8("огонь.h"))));
    // Using names from both headers also tests their include guards: if the guards were equal, the
    // second header would be skipped and ogon_frames would be undeclared.
    write(dir.filePath("both.c"),
          "#include \"волна.h\"\n#include \"огонь.h\"\n"
          "int main(void) { return volna_frames[0][0] + ogon_frames[0][0] + VOLNA_FRAME_COUNT + OGON_FRAME_COUNT; }\n");
    int status = 0;
    const QString out =
        run(CXX_COMPILER,
            {"-x", "c", "-std=c99", "-Wall", "-Wextra", "-Werror", dir.filePath("both.c"), "-o", dir.filePath("both")},
            &status);
    EXPECT_EQ(status, 0) << out.toStdString();
}

TEST(FirmwareExport, ThePythonModuleAndTheJsonParseAndHoldTheFrames) {
    const QString python = QStandardPaths::findExecutable("python3");
    // Unlike avr-gcc, python3 is required: without it the test fails.
    ASSERT_FALSE(python.isEmpty());
    QTemporaryDir dir;
    // Python's own parser reads the module; only literals are evaluated.
    const char* reader =
        "import ast, sys\n"
        "tree = ast.parse(open(sys.argv[1], encoding='utf-8').read())\n"
        "v = {n.targets[0].id: ast.literal_eval(n.value) for n in tree.body if isinstance(n, ast.Assign)}\n"
        "print(v['FRAME_COUNT'], v['PERIOD_MS'])\n"
        "print(' '.join(map(str, v['DURATIONS_MS'])))\n"
        "for f in v['FRAMES']: print(' '.join(map(str, f)))\n";
    // Nothing is compiled here, so the long animations run with every option set too.
    for (const Drawn& d : animations())
        for (const Options& opt : optionTable()) {
            SCOPED_TRACE(std::string(d.name) + ", " + opt.name);
            const QString py = dir.filePath("wave.py"), json = dir.filePath("wave.json");
            ASSERT_FALSE(animation::exportAnimation(d.a, py, opt.o));
            ASSERT_FALSE(animation::exportAnimation(d.a, json, opt.o));
            int status = 0;
            // After -c and the program text, the module's path arrives as sys.argv[1]. A name the
            // reader looks up and does not find raises KeyError, which shows as a non-zero status.
            const QString printed = run(python, {"-c", reader, py}, &status);
            ASSERT_EQ(status, 0) << printed.toStdString();
            EXPECT_EQ(printed, expectedText(d.a, opt.o));
            expectSameFrames(printed, d.a, opt.o);

            QFile file(json);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QJsonParseError error{};
            const QJsonObject o = QJsonDocument::fromJson(file.readAll(), &error).object();
            // Checked before any field is read: after a parse error the object is empty and each
            // lookup would quietly give 0 or an empty list.
            ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
            // The JSON is rebuilt into the same text as the other readers print, so one
            // expectedText serves all three formats.
            QString fromJson = QString("%1 %2\n").arg(o["frameCount"].toInt()).arg(o["periodMs"].toInt());
            QStringList durations;
            for (const QJsonValue& v : o["durationsMs"].toArray()) durations << QString::number(v.toInt());
            fromJson += durations.join(' ') + "\n";
            for (const QJsonValue& f : o["frames"].toArray()) {
                QStringList bytes;
                for (const QJsonValue& b : f.toArray()) bytes << QString::number(b.toInt());
                fromJson += bytes.join(' ') + "\n";
            }
            EXPECT_EQ(fromJson, expectedText(d.a, opt.o));
            EXPECT_EQ(o["layout"].toString(), opt.o.layout == ByteLayout::Columns ? "columns" : "rows");
            EXPECT_EQ(o["bitOrder"].toString(), opt.o.bitOrder == BitOrder::Lsb ? "lsb" : "msb");
            EXPECT_EQ(o["inverted"].toBool(), opt.o.invert);
            EXPECT_TRUE(o["about"].toString().contains("frames[f] is frame f, 7 bytes"));
        }
}

// What each output's own comment says of its layout, for each option.
TEST(FirmwareExport, TheCommentSaysHowTheBytesAreLaidOut) {
    const Animation a = animations()[1].a;
    struct Case {
        const char* name;
        ExportOptions o;
        const char* says;
    };
    std::vector<Case> cases;
    // The phrases start empty and are set by index below, so they must follow the order of
    // optionTable.
    for (const Options& opt : optionTable()) cases.push_back({opt.name, opt.o, ""});
    // The search is for an unbroken run of characters, so each phrase has to lie on one line of
    // the written comment; that is why some stop in mid-sentence.
    cases[0].says = "byte c is column c (0 = leftmost); bit j of a byte is row j (0 = top, bit 0";
    // For the cell in row 2 of column 0, the default layout sets bit 2 of byte 0 (4), while this
    // one sets bit 7 of byte 2 (128).
    cases[1].says = "byte r is row r (0 = top); bit 7 - j of a byte is column j (0 = leftmost, bit 7";
    cases[2].says = "A bit is clear where the lamp is lit and set where it is dark";
    cases[3].says = "the frames that play (0 to editFrame)";
    cases[4].says = "--layout rows --bit-order msb --invert --frames playing";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray header = animation::exportHeader(a, "wave", c.o);
        EXPECT_TRUE(header.contains(c.says)) << header.toStdString();
        EXPECT_TRUE(animation::exportPython(a, "wave", c.o).contains(c.says));
        EXPECT_TRUE(header.contains("PROGMEM"));
        EXPECT_TRUE(header.contains("wave_durations_ms[f]")) << "frame 1 has a duration of its own";
    }
}
