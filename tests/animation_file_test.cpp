// The animation file: round trips of every shape of store, the documented
// text, and the files and texts that must be refused with a message.

#include "animation/animation_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <csignal>
#include <string>

using animation::Animation;
using animation::FrameStore;

namespace {

// Frame f of a "busy" store: a pattern that differs from frame to frame.
FrameStore::Frame busy(int f) {
    // Starts dark; the loop below then sets all the cells, so no cell keeps this value except
    // through the formula.
    FrameStore::Frame out{};
    // Cell k is lit when (7k + 13f) mod 5 is 0 or 1. In frame 0, cells 0, 3, 5, 8 and so on are
    // lit; in frame 1, cells 1, 4, 6, 9. Neighbouring frames differ, but the pattern returns after
    // five frames, so frame 1000 equals frame 0. It also has lit cells, which makes it the last
    // lit frame of a full store.
    for (int k = 0; k < panel::kCells; ++k) out[k] = ((k * 7 + f * 13) % 5) < 2;
    return out;
}

Animation parsed(const QByteArray& text) {
    // The outcome holds either an animation or an error text, and a failed read prints that text
    // with the test.
    const animation::ReadOutcome out = animation::animationFromJson(text);
    EXPECT_TRUE(out.animation) << out.error.toStdString();
    // EXPECT lets the function go on, as a function that returns a value cannot use ASSERT. A
    // refused text therefore gives an empty animation, and the caller's comparisons fail instead
    // of reading an empty optional.
    return out.animation.value_or(Animation{});
}

// Builds a version 1 text around the inside of the frames list: quoted strings with commas between
// them, or nothing for an empty list. The values go in unchecked, so a caller can ask for a period
// of 24 or an editFrame of 1001. The frames are put in last, so a percent sign in them could not
// be taken for one of the earlier places.
QByteArray fileText(const char* frames, int editFrame = 0, int period = 100) {
    return QString(R"({"format": "vudi-animation", "version": 1, "periodMs": %1, "editFrame": %2, "frames": [%3]})")
        .arg(period)
        .arg(editFrame)
        .arg(frames)
        .toUtf8();
}

// A version 2 text with `durations` as its "durationsMs".
QByteArray withDurations(const QByteArray& durations) {
    // The durations are raw JSON, brackets included, so that a test can pass "300" where a list
    // belongs. The frames list is empty, the other keys are valid, and a refusal can therefore
    // only come from the durations.
    return R"({"format": "vudi-animation", "version": 2, "periodMs": 100, "editFrame": 0, "durationsMs": )" +
           durations + R"(, "frames": []})";
}

}  // namespace

TEST(AnimationFile, RoundTripsKeepEveryFrameTheFrameNumberAndThePeriod) {
    struct Case {
        const char* name;
        // Changes a default animation into the one the case is about, so a case names just what
        // differs from the default.
        std::function<void(Animation&)> make;
        // The file holds frames from 0 to the later of the last lit frame and editFrame, and at
        // least one. With frames 3 and 500 lit and editFrame 7 that is 501; with frame 2 lit and
        // editFrame 40 it is 41.
        int framesInFile;
    } cases[] = {
        {"empty", [](Animation&) {}, 1},
        {"one frame", [](Animation& a) { a.frames.frame(0) = busy(0); }, 1},
        {"1001 frames",
         [](Animation& a) {
             for (int f = 0; f < FrameStore::kFrames; ++f) a.frames.frame(f) = busy(f);
             // The highest frame number the store has, since its 1001 frames count from 0.
             a.editFrame = 1000;
         },
         1001},
        {"every cell of the last frame", [](Animation& a) { a.frames.frame(1000).fill(true); }, 1001},
        {"sparse, lit frames beyond editFrame",
         [](Animation& a) {
             a.frames.frame(3) = busy(3);
             a.frames.frame(500) = busy(500);
             // Well before the last lit frame, so a writer that stopped at editFrame would lose
             // frame 500.
             a.editFrame = 7;
         },
         501},
        {"editFrame beyond the last lit frame",
         [](Animation& a) {
             a.frames.frame(2) = busy(2);
             // Here the frames after 2 are empty, yet they are written up to 40, since playback
             // runs to editFrame.
             a.editFrame = 40;
         },
         41},
        {"shortest period", [](Animation& a) { a.periodMs = 25; }, 1},
        {"a period off the list", [](Animation& a) { a.periodMs = 37; }, 1},
        {"longest period",
         [](Animation& a) {
             a.periodMs = 400;
             a.editFrame = 1;
         },
         2},
    };
    // The cases share one folder and one file name, so from the second case on the save also has
    // to replace an existing file, at times a much longer one.
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Animation a;
        c.make(a);
        const QByteArray text = animation::animationToJson(a);
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        // Reading with Qt's own parser keeps the check apart from the project's reader: a mistake
        // shared by writer and reader would still pass the comparison below.
        ASSERT_TRUE(doc.isObject()) << "the writer's text is JSON Qt reads";
        EXPECT_EQ(doc.object().value("frames").toArray().size(), c.framesInFile);
        EXPECT_EQ(parsed(text), a);

        const QString path = dir.filePath("a.vudi");
        // The returned optional holds an error message, so a save that worked converts to false.
        ASSERT_FALSE(animation::saveAnimationFile(path, a));
        const animation::ReadOutcome back = animation::readAnimationFile(path);
        ASSERT_TRUE(back.animation) << back.error.toStdString();
        // The same animation has to come back through the disk as well as through the text in
        // memory.
        EXPECT_EQ(*back.animation, a);
    }
}

TEST(AnimationFile, TheTextIsTheDocumentedOne) {
    Animation a;
    a.periodMs = 100;
    // Two empty frames follow the lit one, so the text has to show frames 0 to 2.
    a.editFrame = 2;
    // Column c holds the one bit 1 << c, which gives the bytes 01 02 04 08 10 20 40 expected
    // below. A swap of columns, or of the bit order, would change the digits.
    for (int c = 0; c < 7; ++c) a.frames.setCell(0, 7 * c + c, true);  // the diagonal, row c of column c
    const QByteArray text = animation::animationToJson(a);
    // The keys in the documented order, the frames as 14 lower-case digits.
    const char* keys[] = {"\"format\": \"vudi-animation\"", "\"version\": 1", "\"periodMs\": 100", "\"editFrame\": 2",
                          "\"frames\": ["};
    // Where the previous key was found. The next search starts there, so a key that comes too
    // early is not found, and indexOf gives -1, which is below the position.
    qsizetype at = 0;
    for (const char* key : keys) {
        const qsizetype next = text.indexOf(key, at);
        EXPECT_GE(next, at) << key << " in\n" << text.toStdString();
        at = next;
    }
    // The match includes the indentation, the commas between the frames and the missing comma
    // after the last one.
    EXPECT_TRUE(text.contains("\"01020408102040\",\n        \"00000000000000\",\n        \"00000000000000\"\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("\"file\"")) << "only recovery copies name a file";

    // Byte c is column c, bit j is row j: "7f" is a whole column, "01" its top row.
    const Animation b = parsed(fileText("\"7F000000000001\", \"01020408102040\""));
    // The first byte is written "7F" in the text, so this also shows that capital digits are read.
    for (int r = 0; r < 7; ++r) EXPECT_TRUE(b.frames.cell(0, r)) << "column 0, row " << r;
    // The last byte, 01, belongs to column 6, and its lowest bit to the top row. The next line
    // checks that row 1 there stays dark.
    EXPECT_TRUE(b.frames.cell(0, 7 * 6 + 0));
    EXPECT_FALSE(b.frames.cell(0, 7 * 6 + 1));
    // In the second frame byte 3 is 08, which is bit 3 alone: row 3 of column 3 is lit and row 4
    // is dark.
    EXPECT_TRUE(b.frames.cell(1, 7 * 3 + 3));
    EXPECT_FALSE(b.frames.cell(1, 7 * 3 + 4));
}

TEST(AnimationFile, UnknownKeysAreIgnoredAndMissingFramesAreEmpty) {
    // Keys the reader does not know stand before and after the known ones, one of them nested, so
    // they have to be skipped whole wherever they are.
    const Animation a = parsed(
        R"({"author": "x", "format": "vudi-animation", "version": 1, "periodMs": 50, "editFrame": 9,
            "frames": ["7f7f7f7f7f7f7f"], "later": {"nested": [1, 2, {"deep": null}]}})");
    EXPECT_EQ(a.periodMs, 50);
    EXPECT_EQ(a.editFrame, 9);
    EXPECT_EQ(a.frames.lastLitFrame(), 0);
    // One frame was in the list, but editFrame is 9, so frames 0 to 9 count as used.
    EXPECT_EQ(a.usedFrames(), 10);
    const Animation none = parsed(fileText("", 5));
    // An empty list is accepted and leaves the store dark, while editFrame is still taken from the
    // file.
    EXPECT_EQ(none.frames, FrameStore{});
    EXPECT_EQ(none.editFrame, 5);
}

// Durations of their own make a file version 2; a file without them is
// written as version 1, as before, and a version 1 file opens as it did.
TEST(AnimationFile, DurationsOfTheirOwnAreKeptInVersionTwoOnly) {
    // The animation the others are copied from: one lit cell in frame 1 and no durations. Whatever
    // the cases differ in thus comes from the durations.
    Animation plain;
    plain.frames.setCell(1, 3, true);
    plain.editFrame = 1;
    Animation timed = plain;
    timed.frames.setDurationMs(0, 250);
    // 10000 ms is the longest duration the reader takes, and 25 ms below the shortest, so both
    // ends of the range are written and read back.
    timed.frames.setDurationMs(1, 10000);
    Animation trailing = plain;  // a duration on an empty frame after editFrame is kept too
    // The list has to reach frame 4, past the last lit frame and editFrame, and zeros stand for
    // the four frames without a duration.
    trailing.frames.setDurationMs(4, 25);
    struct Case {
        const char* name;
        Animation a;
        const char* version;
        // The whole list with its brackets, so that a missing zero or an extra entry is noticed.
        const char* durations;  // nullptr: no such key
    } cases[] = {
        {"no durations", plain, "\"version\": 1,", nullptr},
        {"durations", timed, "\"version\": 2,", "\"durationsMs\": [250, 10000],"},
        {"a duration after the last lit frame", trailing, "\"version\": 2,", "\"durationsMs\": [0, 0, 0, 0, 25],"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = animation::animationToJson(c.a);
        EXPECT_TRUE(text.contains(c.version)) << text.toStdString();
        if (c.durations)
            EXPECT_TRUE(text.contains(c.durations)) << text.toStdString();
        else
            EXPECT_FALSE(text.contains("durationsMs")) << text.toStdString();
        EXPECT_EQ(parsed(text), c.a);
    }
    // Version 1 knew no durations: a key of that name there is not read.
    const Animation v1 = parsed(R"({"format": "vudi-animation", "version": 1, "periodMs": 50, "editFrame": 0,
                                    "durationsMs": [300], "frames": ["7f000000000000"]})");
    EXPECT_FALSE(v1.frames.hasDurations());
    // Version 2 without durations, and 0 for the period.
    const Animation v2 = parsed(R"({"format": "vudi-animation", "version": 2, "periodMs": 50, "editFrame": 1,
                                    "durationsMs": [0, 40], "frames": []})");
    // The store keeps the 0 as it was read; it is shownMs below that turns it into the period of
    // 50 ms. Frame 1 has 40 ms of its own, which wins over the period.
    EXPECT_EQ(v2.frames.durationMs(0), 0);
    EXPECT_EQ(v2.frames.durationMs(1), 40);
    EXPECT_EQ(v2.shownMs(0), 50);
    EXPECT_EQ(v2.shownMs(1), 40);
}

TEST(AnimationFile, RecoveryCopiesNameTheirFileWhateverItsCharacters) {
    // A quote and a backslash have to be escaped in JSON, the \t is a real tab, and the last part
    // is outside ASCII.
    const QString name = QString::fromUtf8("/tmp/\"quoted\" \\ back\tslash/кадры.vudi");
    // The second argument is the file the copy belongs to. It comes back as recordedFile, beside
    // the animation and not as part of it.
    const animation::ReadOutcome out = animation::animationFromJson(animation::animationToJson(Animation{}, name));
    ASSERT_TRUE(out.animation) << out.error.toStdString();
    EXPECT_EQ(out.recordedFile, name);
}

TEST(AnimationFile, MalformedTextsAreRefusedSayingWhatIsWrong) {
    // One frame more than the store holds. No comma comes before the first entry, so the list is
    // valid JSON and is refused for its length alone.
    const QByteArray frames1002 = [] {
        QByteArray list;
        for (int i = 0; i < 1002; ++i) list += QByteArray(i ? "," : "") + "\"00000000000000\"";
        return list;
    }();
    struct Case {
        // Printed with a failure, as the message alone is shared by several cases.
        const char* name;
        // Most texts are valid but for one fault. The replace calls work because "100" occurs once
        // in fileText(""), as the period. In the NUL case the escape takes four of the digits
        // after it, so the frame has 6 + 1 + 7 = 14 characters and passes the length check.
        QByteArray text;
        // A part of the expected message, enough to show which fault was found. In the eighth-row
        // case 0x80 is bit 7, while the seven rows use bits 0 to 6.
        const char* message;
    } cases[] = {
        {"empty file", "", "empty file"},
        {"nothing but blanks", " \n\t\n", "empty file"},
        {"not JSON, with its place", "{\n  \"format\": \"vudi-animation\",\n  \"version\" 1\n}", "at line 3, column "},
        {"cut short", fileText("\"00000000000000\"").left(60), "not JSON"},
        {"a list, not an object", "[1, 2]", "not an object"},
        {"no format", R"({"version": 1, "periodMs": 100, "editFrame": 0, "frames": []})", "no \"format\""},
        {"another format", R"({"format": "png", "version": 1})", "\"png\", not \"vudi-animation\""},
        {"format not a string", R"({"format": 7, "version": 1})", "not a string"},
        {"no version", R"({"format": "vudi-animation", "periodMs": 100, "editFrame": 0, "frames": []})",
         "no \"version\""},
        {"a newer version", R"({"format": "vudi-animation", "version": 3})", "version 3, written by a newer Vudi"},
        {"version 0", R"({"format": "vudi-animation", "version": 0})", "\"version\" must be 1 or 2"},
        {"version as text", R"({"format": "vudi-animation", "version": "1"})", "\"version\" must be 1 or 2"},
        {"period below the shortest", fileText("", 0, 24), "\"periodMs\" must be a whole number from 25 to 400"},
        {"period above the longest", fileText("", 0, 401), "\"periodMs\" must be a whole number from 25 to 400"},
        {"period a fraction", fileText("").replace("100", "100.5"), "\"periodMs\""},
        {"period as text", fileText("").replace("100", "\"100\""), "\"periodMs\""},
        {"period far out of range", fileText("").replace("100", "1e300"), "\"periodMs\""},
        {"no period", fileText("").replace("\"periodMs\": 100,", ""), "no \"periodMs\""},
        {"editFrame negative", fileText("", -1), "\"editFrame\" must be a whole number from 0 to 1000"},
        {"editFrame past the store", fileText("", 1001), "\"editFrame\" must be a whole number from 0 to 1000"},
        {"no editFrame", fileText("").replace("\"editFrame\": 0,", ""), "no \"editFrame\""},
        {"no frames", R"({"format": "vudi-animation", "version": 1, "periodMs": 100, "editFrame": 0})",
         "no \"frames\""},
        {"frames not a list",
         R"({"format": "vudi-animation", "version": 1, "periodMs": 100, "editFrame": 0, "frames": "00"})",
         "\"frames\" is not a list"},
        {"a frame not a string", fileText("\"00000000000000\", 5"), "frame 1 is not a string"},
        {"a frame too short", fileText("\"0000000000000\""), "frame 0 has 13 characters; a frame is 14 hex digits"},
        {"a frame too long", fileText("\"000000000000000\""), "frame 0 has 15 characters"},
        {"a frame with a non-hex digit", fileText("\"00000000000000\",\"000000g0000000\""),
         "frame 1: 'g' is not a hex digit"},
        {"a frame with a non-ASCII digit", fileText("\"0000000000000\xd9\xa3\""), "is not a hex digit"},
        {"a column with an eighth row", fileText("\"00008000000000\""), "frame 0: column 2 is 0x80"},
        // A NUL shown escaped: printed as a C string, it would cut the message there.
        {"a NUL for a digit", fileText("\"000000\\u00000000000\""), "frame 0: '\\0' is not a hex digit"},
        {"a NUL in the format", R"({"format": "vudi\u0000x", "version": 1})", "its \"format\" is \"vudi\\0x\""},
        {"1002 frames", fileText(frames1002.constData()), "it has 1002 frames; Vudi holds at most 1001"},
        {"durations not a list", withDurations("300"), "\"durationsMs\" is not a list"},
        {"a duration under 25 ms", withDurations("[100, 24]"), "the duration of frame 1 must be 0 (the period)"},
        {"a duration over 10 s", withDurations("[10001]"), "frame 0 must be 0 (the period) or a whole number"},
        {"a duration a fraction", withDurations("[100.5]"), "the duration of frame 0"},
        {"a duration as text", withDurations("[\"100\"]"), "the duration of frame 0"},
        {"1002 durations", withDurations("[" + QByteArray("0, ").repeated(1001) + "0]"), "it has 1002 durations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const animation::ReadOutcome out = animation::animationFromJson(c.text);
        // A refused text gives no animation at all, not the part that could be read.
        EXPECT_FALSE(out.animation);
        EXPECT_TRUE(out.error.contains(QString::fromUtf8(c.message))) << out.error.toStdString();
    }
}

TEST(AnimationFile, FilesThatCannotBeReadAreNamedInTheMessage) {
    QTemporaryDir dir;
    const QString big = dir.filePath("big.vudi");
    {
        // The inner block closes the file before it is read.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit, the smallest size that has to be refused.
        ASSERT_TRUE(f.resize(animation::kLargestFileBytes + 1));  // sparse: no disk used
    }
    const QString notJson = dir.filePath("notes.vudi");
    {
        QFile f(notJson);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("frames: 1, 2, 3\n");
    }
    // The path is a QString built from the temporary folder, which has another name in each run.
    struct Case {
        QString path;
        const char* message;
    } cases[] = {
        {dir.filePath("missing.vudi"), "no such file"},
        {dir.path(), "is a folder"},
        {big, "too large for an animation"},
        {notJson, "not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const animation::ReadOutcome out = animation::readAnimationFile(c.path);
        EXPECT_FALSE(out.animation);
        // The message begins with the path as it was given, so the user can see which file is
        // meant.
        EXPECT_TRUE(out.error.startsWith(c.path + ": ")) << out.error.toStdString();
        EXPECT_TRUE(out.error.contains(c.message)) << out.error.toStdString();
    }
}

TEST(AnimationFile, AFailedSaveSaysWhyAndLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    // Makes an empty file; the temporary QFile closes it at the end of the statement. Used as a
    // folder in the list below, it makes a path that cannot exist.
    QFile(dir.filePath("plain")).open(QIODevice::WriteOnly);
    // Three reasons why no file can be written: the folder is missing, its place is taken by a
    // file, and the target is itself a folder.
    for (const QString& path : {dir.filePath("missing/a.vudi"), dir.filePath("plain/a.vudi"), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        const auto error = animation::saveAnimationFile(path, Animation{});
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->startsWith(path + ": ")) << error->toStdString();
    }

    // A disk that fills up mid-write, as a file size limit makes it (root
    // passes every permission, but not this): the old file stays as it was.
    const QString path = dir.filePath("kept.vudi");
    Animation old;
    // One frame with all cells lit, a short text that cannot be confused with the pattern written
    // next.
    old.frames.frame(0).fill(true);
    ASSERT_FALSE(animation::saveAnimationFile(path, old));
    Animation full;
    // 1001 frames of 14 digits are more than 14000 bytes, well over the 4096 allowed below, so the
    // write has to fail part of the way.
    for (int f = 0; f < FrameStore::kFrames; ++f) full.frames.frame(f) = busy(f);
    // By default this signal ends the process when a write passes the limit. Ignored, it leaves
    // the write to fail with an error the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Just the soft limit is lowered. An ordinary process may raise that again up to the hard
    // limit, which stays as it was.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto error = animation::saveAnimationFile(path, full);
    // Put back before the checks, as an ASSERT that fails leaves the test at once and would keep
    // the limit for the tests after it.
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(error) << "the save reported success on a full disk";
    EXPECT_TRUE(error->startsWith(path + ": ")) << error->toStdString();
    const animation::ReadOutcome back = animation::readAnimationFile(path);
    ASSERT_TRUE(back.animation) << back.error.toStdString();
    // The earlier save is read back whole, so the failed one did not write into the file itself.
    EXPECT_EQ(*back.animation, old);
    // The two files are "plain" and "kept.vudi"; a temporary file left beside them would make
    // three.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no half-written file is left";
}
