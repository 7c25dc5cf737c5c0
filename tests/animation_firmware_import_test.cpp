// Vudi's byte exports (the C header, JSON, Python) read back as frames:
// every option of every format gives back the frames it was exported from,
// and a file that is not one Vudi wrote, or was spoiled, is refused with a
// message naming the file and what is wrong.

#include <gtest/gtest.h>

#include <functional>

#include "animation/firmware_export.h"
#include "animation/firmware_import.h"
#include "drawn_animation.h"

using animation::Animation;
using animation::BitOrder;
using animation::ByteExport;
using animation::ByteLayout;
using animation::ExportFrames;
using animation::ExportOptions;
using animation::FrameStore;
using testing_support::drawn;

namespace {

// Holds a function rather than an Animation, so the 1001-frame stores are built when the test asks
// for them and not while the program starts up.
struct Drawn {
    const char* name;
    std::function<Animation()> make;
};

// Between them these reach the limits the importer enforces: 1 and 1001 frames, periods of 25 and
// 400 ms, and durations of 25 and 10000 ms. In the entry with empty frames at the end, three
// frames are drawn but editFrame is 6, so the export must hold seven frames and keep the four dark
// ones.
const Drawn kAnimations[] = {
    {"one empty frame", [] { return Animation{}; }},
    {"one frame, every cell lit", [] { return drawn(1, 0, 100, [](int, int) { return true; }); }},
    {"two frames, a corner each", [] { return drawn(2, 1, 50, [](int f, int k) { return k == (f ? 48 : 0); }); }},
    // Stored: six frames; playing: frames 0 … 2.
    {"lit frames after editFrame", [] { return drawn(6, 2, 200, [](int f, int k) { return (f + k) % 5 == 0; }); }},
    {"empty frames after the last lit one, up to editFrame",
     [] { return drawn(3, 6, 25, [](int f, int k) { return (f * 3 + k) % 4 == 0; }); }},
    {"1001 frames, each its own",
     [] { return drawn(1001, 1000, 400, [](int f, int k) { return ((f * 7 + k * 13) % 11) < 4 || f == 1000; }); }},
    {"1001 frames, every cell lit", [] { return drawn(1001, 1000, 100, [](int, int) { return true; }); }},
    {"durations of their own, at both ends of the range",
     [] {
         // Frames 1 and 3 keep the period, so this export mixes frames that have a duration of
         // their own with frames that do not.
         Animation a = drawn(5, 3, 100, [](int f, int k) { return k == 6 * f || k == 48 - f; });
         a.frames.setDurationMs(0, 25);
         a.frames.setDurationMs(2, 10000);
         a.frames.setDurationMs(4, 333);  // after editFrame: stored only
         return a;
     }},
};

// Calls the exporters directly and keeps the text in memory, so no files are involved. The name
// "wave" becomes the prefix of the identifiers in the header; JSON is given no name.
QByteArray exported(ByteExport kind, const Animation& a, const ExportOptions& o) {
    switch (kind) {
        case ByteExport::Header: return animation::exportHeader(a, "wave", o);
        case ByteExport::Json: return animation::exportJson(a, o);
        case ByteExport::Python: return animation::exportPython(a, "wave", o);
    }
    // Reached only for a value outside the enumerators. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point here when a format is added.
    return {};
}

// The file name is passed on for messages, and the kind is passed beside it, so the importer is
// told the format explicitly.
const struct Format {
    const char* name;
    ByteExport kind;
} kFormats[] = {{"wave.h", ByteExport::Header}, {"wave.json", ByteExport::Json}, {"wave.py", ByteExport::Python}};

// Two choices for each of four options give 16 sets. With eight animations and three formats, the
// round trip below runs 8 * 3 * 16 = 384 times.
std::vector<ExportOptions> everyOption() {
    std::vector<ExportOptions> all;
    // The braces fill ExportOptions by position, so the order frames, layout, bit order, invert
    // must match the order of its members.
    for (ExportFrames frames : {ExportFrames::Stored, ExportFrames::Playing})
        for (ByteLayout layout : {ByteLayout::Columns, ByteLayout::Rows})
            for (BitOrder order : {BitOrder::Lsb, BitOrder::Msb})
                for (bool invert : {false, true}) all.push_back({frames, layout, order, invert});
    return all;
}

// Names an option set in failure traces, for example "playing rows msb inverted"; each of the 16
// sets gets a different text.
std::string describe(const ExportOptions& o) {
    return std::string(o.frames == ExportFrames::Playing ? "playing" : "stored") +
           (o.layout == ByteLayout::Columns ? " columns" : " rows") + (o.bitOrder == BitOrder::Lsb ? " lsb" : " msb") +
           (o.invert ? " inverted" : "");
}

}  // namespace

// The frames the export holds come back, with the period and each frame's
// own duration; the loop plays them all.
TEST(FirmwareImport, EveryFormatAndOptionGivesBackTheExportedFrames) {
    for (const Drawn& d : kAnimations) {
        // Built once and shared by the 48 combinations of format and options that follow.
        const Animation a = d.make();
        for (const Format& f : kFormats)
            for (const ExportOptions& o : everyOption()) {
                SCOPED_TRACE(std::string(d.name) + " as " + f.name + ", " + describe(o));
                // The expected result is the exported part and not the source: under Playing,
                // frames after editFrame are not in the file and cannot come back.
                Animation want = animation::exportedPart(a, o);
                // An imported animation plays every frame it holds, whatever editFrame was at
                // export. The six stored frames with editFrame 2 come back with editFrame 5 when
                // exported as Stored, and with 2 when exported as Playing, where only three frames
                // are written.
                want.editFrame = static_cast<std::int16_t>(want.usedFrames() - 1);
                const animation::ReadOutcome back = animation::importByteExport(exported(f.kind, a, o), f.name, f.kind);
                // Stops here on a refusal, since the lines below dereference the animation.
                ASSERT_TRUE(back.animation) << back.error.toStdString();
                EXPECT_EQ(back.animation->usedFrames(), want.usedFrames());
                // Compared with the source rather than with want, so a period altered by
                // exportedPart itself would be noticed too.
                EXPECT_EQ(back.animation->periodMs, a.periodMs);
                // Goes over every slot of the store, not just the used ones, so anything left
                // behind past the last imported frame is found. It compares durationMs and not
                // shownMs: a frame without its own duration is listed in the file with the period,
                // say 100, and must come back without one.
                for (int n = 0; n < FrameStore::kFrames; ++n) {
                    if (back.animation->frames.frame(n) == want.frames.frame(n) &&
                        back.animation->frames.durationMs(n) == want.frames.durationMs(n))
                        continue;
                    // Names the first frame that differs and stops there; a long animation that
                    // came back wrong would otherwise report up to a thousand lines.
                    ADD_FAILURE() << "frame " << n << " differs";
                    break;
                }
                // Covers what the loop does not look at, editFrame among it.
                EXPECT_EQ(*back.animation, want);
            }
    }
}

// Spoiled or foreign files: refused, the message naming the file and what is
// wrong.
TEST(FirmwareImport, AFileVudiDidNotWriteIsRefusedWithWhatIsWrong) {
    // Frame 0 the diagonal, frame 1 the left column and the top right cell:
    // columns 01 02 04 08 10 20 40 and 7f 00 00 00 00 00 01.
    const Animation two = drawn(2, 1, 100, [](int f, int k) { return f ? k < 7 || k == 42 : k % 8 == 0; });
    // The header of `two` is used for edits to counts and bytes; `timed` gives the durations list
    // "100, 300" that the duration cases edit.
    Animation timed = two;
    timed.frames.setDurationMs(1, 300);
    // A store filled to the limit of 1001 frames, so that adding one frame, or one to the count,
    // goes just over it.
    const Animation full = drawn(1001, 1000, 100, [](int f, int k) { return (f + k) % 3 == 0; });
    const QByteArray h = animation::exportHeader(two, "wave"), hTimed = animation::exportHeader(timed, "wave");
    const QByteArray json = animation::exportJson(two), py = animation::exportPython(two, "wave");
    // With this order row j is bit 7 - j, so rows 0 to 6 take bits 7 to 1 and bit 0 is the spare
    // one. In the default order the spare one is bit 7.
    const ExportOptions msb{ExportFrames::Stored, ByteLayout::Columns, BitOrder::Msb, false};

    // The text with its first `from` replaced; the case fails when it has none.
    auto with = [](QByteArray text, const QByteArray& from, const QByteArray& to) {
        EXPECT_TRUE(text.contains(from)) << from.toStdString();
        // Only the first occurrence changes, and the expected messages depend on which one that
        // is: the first "0x02" in the header is byte 1 of frame 0, the diagonal's second column.
        return text.replace(text.indexOf(from), from.size(), to);
    };
    // One dark frame's seven bytes without brackets, so the header case can wrap it in braces and
    // the Python case in square brackets.
    const QByteArray zeros = "0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00";
    // Each case spoils one thing in a good export, or gives text of another kind. For example 0x02
    // changed to 0x82 adds bit 7, which no row uses in the default order, and "[127," is the start
    // of frame 1 in JSON because its left column is 0x7f. The header with 1002 real frames has its
    // count raised as well, and the message expected is about the frames and not the count.
    struct Case {
        const char* what;
        ByteExport kind;
        QByteArray text;
        // A part of the message, not the whole, so the wording around it can change without
        // touching the table.
        const char* message;
    } cases[] = {
        {"an empty file", ByteExport::Header, "", "empty file"},
        {"blank lines", ByteExport::Python, "\n  \n", "empty file"},
        {"garbage", ByteExport::Header, "hello world\n",
         "not a C header that Vudi exported (line 1: 'hello' where 'static' belongs)"},
        {"a header of other code", ByteExport::Header, "#include <stdio.h>\n#define N 0x\nint main(void);\n",
         "not a C header that Vudi exported (line 3: 'int' where 'static' belongs)"},
        {"binary bytes", ByteExport::Python, QByteArray("\x89PNG\r\n", 6), "unexpected character '\\x89'"},
        {"a header cut in its frames", ByteExport::Header, h.left(h.indexOf("0x02")), "the end of the file where"},
        {"a header cut after its comment", ByteExport::Header, h.left(h.indexOf("#ifndef")), "no frames array"},
        {"a comment that never ends", ByteExport::Header, h.left(40), "a comment that never ends"},
        {"a byte 256", ByteExport::Header, with(h, "0x02", "0x100"), "frame 0, byte 1 is 256, not a byte (0 to 255)"},
        {"a byte of eight digits", ByteExport::Header, with(h, "0x02", "0x1000000000000000000000000"),
         "not a byte (0 to 255)"},
        {"a frame of six bytes", ByteExport::Header, with(h, "0x01, ", ""), "frame 0 has 6 bytes; a frame is 7"},
        {"a frame of eight bytes", ByteExport::Header, with(h, "0x01, ", "0x01, 0x01, "), "frame 0 holds more than 7"},
        {"a count the frames do not fill", ByteExport::Header, with(h, "_FRAME_COUNT 2", "_FRAME_COUNT 3"),
         "its frame count is 3, but its frames are 2"},
        {"a header of no frames", ByteExport::Header, with(h, "_FRAME_COUNT 2", "_FRAME_COUNT 0"),
         "it says it holds 0 frames; Vudi holds 1 to 1001"},
        {"a FRAME_COUNT of 1002", ByteExport::Header,
         with(animation::exportHeader(full, "wave"), "_FRAME_COUNT 1001", "_FRAME_COUNT 1002"),
         "it says it holds 1002 frames; Vudi holds 1 to 1001"},
        {"1002 frames in a header", ByteExport::Header,
         with(with(animation::exportHeader(full, "wave"), "_FRAME_COUNT 1001", "_FRAME_COUNT 1002"), "}\n};",
              "},\n    {" + zeros + "}\n};"),
         "it holds more than 1001 frames; Vudi holds at most 1001"},
        {"durations for fewer frames", ByteExport::Header, with(hTimed, "100, 300", "100"),
         "it holds 1 durations for 2 frames"},
        {"a duration of 20 ms", ByteExport::Header, with(hTimed, "100, 300", "100, 20"),
         "frame 1 is shown for 20 ms; a frame is shown for 25 to 10000 ms"},
        {"a period of 401 ms", ByteExport::Header, with(h, "_PERIOD_MS 100", "_PERIOD_MS 401"),
         "its period is 401 ms; Vudi plays frames of 25 to 400 ms"},
        {"no period", ByteExport::Header, with(h, "_PERIOD_MS", "_PERIOD"), "it has no #define …_PERIOD_MS"},
        {"a bit the layout leaves unused", ByteExport::Header, with(h, "0x02", "0x82"),
         "frame 0, byte 1 is 0x82: bit 7 is not a cell in this layout"},
        {"bit 0 in msb order", ByteExport::Python, with(animation::exportPython(two, "wave", msb), "0x00", "0x01"),
         "bit 0 is not a cell in this layout"},
        {"a C suffix on a byte", ByteExport::Header, with(h, "0x02", "0x02u"), "0x02u is not a number Vudi writes"},
        {"an octal byte", ByteExport::Header, with(h, "0x02", "02"), "02 is not a number Vudi writes"},
        {"a negative byte", ByteExport::Header, with(h, "0x02", "-2"), "unexpected character '-'"},
        {"an array of another name", ByteExport::Header, with(h, "wave_frames[WAVE", "wave_cells[WAVE"),
         "'wave_cells' is not an array Vudi writes"},
        {"no Options line", ByteExport::Header, with(h, "Options:", "Flags:"),
         "its comment does not say how its bytes are laid out"},
        {"an Options line of another program", ByteExport::Python, with(py, "--layout columns", "--layout diagonal"),
         "its Options line holds \"--layout diagonal\""},
        {"two Options lines", ByteExport::Python, with(py, "\nFRAME_COUNT", "# Options: --layout rows\nFRAME_COUNT"),
         "its comment has two Options lines"},
        {"Python cut in its frames", ByteExport::Python, py.left(py.lastIndexOf("0x00")), "the end of the file where"},
        {"a Python byte 256", ByteExport::Python, with(py, "0x7f", "256"), "frame 1, byte 0 is 256"},
        {"a Python count the frames do not fill", ByteExport::Python, with(py, "FRAME_COUNT = 2", "FRAME_COUNT = 1"),
         "its frame count is 1, but its frames are 2"},
        {"1002 frames in Python", ByteExport::Python,
         with(animation::exportPython(full, "wave"), "],\n]\n", "],\n    [" + zeros + "],\n]\n"),
         "it holds more than 1001 frames"},
        {"Python that runs code", ByteExport::Python, with(py, "PERIOD_MS = 100", "PERIOD_MS = __import__('os')"),
         "'__import__' where a number belongs"},
        {"a Python name Vudi does not write", ByteExport::Python, with(py, "PERIOD_MS", "SPEED"),
         "'SPEED' is not a name Vudi writes"},
        {"JSON cut short", ByteExport::Json, json.left(json.size() / 2), "not JSON"},
        {"a JSON list", ByteExport::Json, "[1, 2, 3]", "not a Vudi export: the JSON is not an object"},
        {"a JSON of another shape", ByteExport::Json, R"({"name": "wave", "frames": [[1, 2]]})",
         "not a Vudi export: the JSON has no \"frameCount\""},
        {"a JSON byte 256", ByteExport::Json, with(json, "[127,", "[256,"), "frame 1, byte 0 is 256"},
        {"a JSON byte of a half", ByteExport::Json, with(json, "[127,", "[0.5,"),
         "frame 1, byte 0 is not a whole number"},
        {"a JSON frame of six bytes", ByteExport::Json, with(json, "[127, ", "["), "frame 1 is not a list of 7 bytes"},
        {"a JSON count the frames do not fill", ByteExport::Json, with(json, "\"frameCount\": 2", "\"frameCount\": 3"),
         "its frame count is 3, but its frames are 2"},
        {"1002 frames in JSON", ByteExport::Json,
         with(animation::exportJson(full), "\n    ]\n}", ",\n        [0, 0, 0, 0, 0, 0, 0]\n    ]\n}"),
         "it holds 1002 frames; Vudi holds at most 1001"},
        {"a JSON layout of another program", ByteExport::Json, with(json, "\"columns\"", "\"zigzag\""),
         "\"layout\" is not \"columns\" or \"rows\""},
        {"a JSON duration of 0", ByteExport::Json, with(json, "[100, 100]", "[100, 0]"), "frame 1 is shown for 0 ms"},
    };
    // The cases run in one test, and the trace tells which of them failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The ending .x belongs to none of the formats, so a case can pass only if the importer
        // goes by the kind it is given.
        const animation::ReadOutcome out = animation::importByteExport(c.text, "in.x", c.kind);
        // A refused file must give no animation at all, not the frames read before the mistake. As
        // an ASSERT, this also ends the run at the first file wrongly accepted.
        ASSERT_FALSE(out.animation);
        // The name comes first, followed by a colon and a space, so the user can tell which file
        // was refused.
        EXPECT_TRUE(out.error.startsWith("in.x: ")) << out.error.toStdString();
        // Decoded as UTF-8 because one expected message contains the character …, which is more
        // than one byte in the source.
        EXPECT_TRUE(out.error.contains(QString::fromUtf8(c.message))) << out.error.toStdString();
    }
}

// What a firmware author may do to a header Vudi wrote and still have it
// open: rename it, reformat it, add a trailing comma; the defaults need no
// flag (a file without --invert is not inverted).
TEST(FirmwareImport, AHeaderReformattedByHandStillOpens) {
    // Frame 0 the diagonal, frame 1 the left column and the top right cell:
    // columns 01 02 04 08 10 20 40 and 7f 00 00 00 00 00 01.
    const Animation two = drawn(2, 1, 100, [](int f, int k) { return f ? k < 7 || k == 42 : k % 8 == 0; });
    QByteArray h = animation::exportHeader(two, "wave");
    // Renames the arrays and the macros together, in the comment as well as the code, so the
    // importer cannot rely on the prefix "wave".
    h.replace("wave_", "other_").replace("WAVE_", "OTHER_");
    // 0x40 is the last column of the diagonal, so just frame 0 gains a trailing comma and frame 1
    // keeps the plain form; both must be read. The second replacement then breaks every list after
    // each comma. It does not touch the new comma, which has no space after it.
    h.replace("0x40}", "0x40,}").replace(", ", ",\n\t");
    // Changes these bytes from hexadecimal to plain decimal. A number without a leading zero is
    // accepted, while the octal-looking 02 is refused in the test above.
    h.replace("0x01", "1");
    // A comment of the other C style, placed after all the code, where the reader might expect the
    // file to end.
    h += "// the end\n";
    const animation::ReadOutcome out = animation::importByteExport(h, "other.h", ByteExport::Header);
    ASSERT_TRUE(out.animation) << out.error.toStdString();
    // Whole equality: the edits may change the text but not a cell, a duration, the period or
    // editFrame.
    EXPECT_EQ(*out.animation, two);
}
