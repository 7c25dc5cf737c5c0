// Pictures opened as frames, and which files are read as what.

#include "animation/image_import.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <vector>

#include "gif_writer.h"

using animation::FrameStore;
using testing_support::gifBytes;
using testing_support::GifImage;

namespace {

// An animated GIF of 7 x 7 images (grey levels, one byte a pixel), each shown
// for `delayCs`, written with giflib.
void writeGif(const QString& path, const std::vector<std::vector<std::uint8_t>>& images, int delayCs) {
    int error = 0;
    // The false argument lets giflib overwrite an existing file. Tests here write the same path
    // twice, so with true the second call would fail to open it.
    GifFileType* gif = EGifOpenFileName(path.toLocal8Bit().constData(), false, &error);
    // A failed ASSERT returns from this helper only. The calling test goes on and opens whatever
    // was written so far.
    ASSERT_TRUE(gif) << GifErrorString(error);
    // Selects GIF89a, the version that has the graphics control extension carrying the delay.
    EGifSetGifVersion(gif, true);
    std::vector<GifColorType> grey(256);
    // Entry i of the colour table is grey level i, so the pixel bytes can be written as colour
    // indices unchanged: byte 200 comes back as grey 200.
    for (int i = 0; i < 256; ++i) grey[std::size_t(i)] = {GifByteType(i), GifByteType(i), GifByteType(i)};
    ColorMapObject* map = GifMakeMapObject(256, grey.data());
    ASSERT_EQ(EGifPutScreenDesc(gif, 7, 7, 8, 0, map), GIF_OK);
    // giflib took its own copy of the colour map for the screen, so this one can be freed before
    // the images are written.
    GifFreeMapObject(map);
    for (const auto& image : images) {
        GraphicsControlBlock gcb{};
        gcb.DelayTime = delayCs;
        // The zeroed block would otherwise name colour 0 as transparent. Black pixels would then
        // let the previous image's lit cells show through instead of being drawn dark.
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        // The extension applies to the image that follows it, so it has to be written before each
        // image descriptor.
        ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext), GIF_OK);
        ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, 7, 7, false, nullptr), GIF_OK);
        // EGifPutLine takes a pointer to non-const pixels, hence the copy of the const image.
        std::vector<GifByteType> pixels(image.begin(), image.end());
        for (int y = 0; y < 7; ++y) ASSERT_EQ(EGifPutLine(gif, pixels.data() + 7 * y, 7), GIF_OK);
    }
    // Closing writes the end mark and releases the handle, so the file is complete only after this
    // call.
    ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
}

// Pixel (column c, row r) of image i: lit cells get `bright`, the rest `dark`.
std::vector<std::uint8_t> imageOf(const FrameStore::Frame& f, std::uint8_t bright = 255, std::uint8_t dark = 0) {
    std::vector<std::uint8_t> px(49);
    // The two layouts are transposed: a frame runs down the columns, the picture along the rows.
    // Column 2, row 5 is cell 7 * 2 + 5 = 19 of the frame but pixel 7 * 5 + 2 = 37 of the image.
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < 7; ++r) px[std::size_t(7 * r + c)] = f[std::size_t(7 * c + r)] ? bright : dark;
    return px;
}

// For seeds 0 to 3 this lights the cells whose k % 4 equals the seed: with seed 1, cell 1 gives 3
// + 1 = 4 and is lit. Frames of different seeds share no lit cell, so images that were swapped or
// piled on each other would fail the comparison.
FrameStore::Frame pattern(int seed) {
    FrameStore::Frame f{};
    for (int k = 0; k < panel::kCells; ++k) f[k] = (k * 3 + seed) % 4 == 0;
    return f;
}

class AnimationImport : public ::testing::Test {
protected:
    // No display: importing works where an export on the command line runs.
    static void SetUpTestSuite() {
        // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these have to outlast this function.
        static int argc = 1;
        static char name[] = "animation_import";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process, so one that exists already is used. The
        // object is left alive until the process ends.
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    // googletest builds a new fixture for each test, so each starts with an empty directory,
    // removed together with its files afterwards.
    QTemporaryDir dir;
};

}  // namespace

TEST_F(AnimationImport, AnAnimatedGifGivesAFrameAnImageAndItsDelayAsThePeriod) {
    const QString path = dir.filePath("walk.gif");
    writeGif(path, {imageOf(pattern(0)), imageOf(pattern(1)), imageOf(pattern(2))}, 5);
    const animation::OpenOutcome out = animation::openAnimationFile(path, 100);
    ASSERT_TRUE(out.animation) << out.error.toStdString();
    EXPECT_TRUE(out.fromImage);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(out.animation->frames.frame(f), pattern(f)) << f;
    // Nothing is lit past the third image, so no extra frame was filled.
    EXPECT_EQ(out.animation->frames.lastLitFrame(), 2);
    EXPECT_EQ(out.animation->editFrame, 2) << "the playback loop plays them all";
    // GIF delays count hundredths of a second: 5 of them are 50 ms, which replaces the 100 passed
    // in as the period.
    EXPECT_EQ(out.animation->periodMs, 50);

    // Delays beyond the periods Vudi plays are held to them.
    writeGif(path, {imageOf(pattern(0)), imageOf(pattern(1))}, 100);
    // A delay of 100 is 1000 ms and comes back as 400.
    EXPECT_EQ(animation::openAnimationFile(path, 100).animation->periodMs, 400);
}

TEST_F(AnimationImport, ACellIsLitWhereThePictureIsBrighterThanHalf) {
    // A 70 x 70 picture, 10 x 10 pixels a cell: grey levels around half,
    // colours of the same brightness, and transparency (dark).
    QImage picture(70, 70, QImage::Format_ARGB32);
    // A new QImage has undefined pixels. Filling it also makes the cells missing from the table
    // dark.
    picture.fill(Qt::black);
    // Greys 128 and 127 lie on either side of half of 255. Pure green is lit while pure red and
    // blue are dark, so the channels do not count equally: a plain average would give 85 for all
    // three. White at alpha 200 still counts as bright, at alpha 0 as dark.
    struct Cell {
        int column, row;
        QColor colour;
        bool lit;
    } cells[] = {
        {0, 0, QColor(128, 128, 128), true},     {1, 0, QColor(127, 127, 127), false},
        {2, 0, QColor(255, 255, 255), true},     {3, 0, QColor(255, 255, 0), true},
        {4, 0, QColor(0, 0, 255), false},        {5, 0, QColor(0, 255, 0), true},
        {6, 0, QColor(255, 255, 255, 0), false}, {0, 6, QColor(255, 255, 255, 200), true},
        {6, 6, QColor(255, 0, 0), false},
    };
    for (const Cell& c : cells)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) picture.setPixelColor(10 * c.column + x, 10 * c.row + y, c.colour);
    // PNG is lossless and keeps alpha. A lossy format could move 127 or 128 across the threshold.
    const QString path = dir.filePath("still.png");
    ASSERT_TRUE(picture.save(path));
    const animation::OpenOutcome out = animation::openAnimationFile(path, 200);
    ASSERT_TRUE(out.animation) << out.error.toStdString();
    // The table has (0, 6) lit and (6, 0) dark, cells 6 and 42, so an import that swapped rows and
    // columns would fail here.
    for (const Cell& c : cells)
        EXPECT_EQ(out.animation->frames.cell(0, 7 * c.column + c.row), c.lit)
            << "column " << c.column << " row " << c.row << " " << c.colour.name().toStdString();
    EXPECT_EQ(out.animation->editFrame, 0);
    EXPECT_EQ(out.animation->periodMs, 200) << "a still keeps the period";
}

TEST_F(AnimationImport, WhatIsReadAsWhat) {
    QImage picture(7, 7, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(dir.filePath("picture.png")));
    ASSERT_TRUE(QFile::copy(dir.filePath("picture.png"), dir.filePath("no-suffix")));
    // The same picture bytes open without a suffix but are refused as "not JSON" under .vudi:
    // there the suffix decides, not the content.
    ASSERT_TRUE(QFile::copy(dir.filePath("picture.png"), dir.filePath("picture.vudi")));
    QFile json(dir.filePath("frames.json"));
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(R"({"format": "vudi-animation", "version": 1, "periodMs": 50, "editFrame": 0, "frames": []})");
    // Closing flushes the buffered text; the import opens the file by its path and could otherwise
    // find it empty.
    json.close();
    QFile broken(dir.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A correct PNG signature followed by 40 bytes that form no PNG chunk: the file is recognised
    // as a picture and then fails to decode, which gives another message than plain text does.
    broken.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, 'x'));
    broken.close();
    // The QFile is closed, and so flushed, when the lambda returns, before the files are read
    // below.
    auto write = [this](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("notes.txt", "Shopping: bread, milk\n");
    write("empty.vudi", "");
    write("empty.png", "");
    // Whitespace alone is reported like a file of no bytes.
    write("blank.txt", "\n  \n");
    write("cut.json", R"({"format": "vudi-animation", "vers)");

    struct Case {
        const char* name;
        bool opens, fromImage;
        const char* message;
    } cases[] = {
        {"picture.png", true, true, ""},
        {"no-suffix", true, true, ""},
        {"frames.json", true, false, ""},
        {"picture.vudi", false, false, "not JSON"},
        {"broken.png", false, true, "not a picture Vudi can read"},
        {"missing.png", false, false, "no such file"},
        {"notes.txt", false, false, "not a Vudi animation or a picture"},
        {"empty.vudi", false, false, "empty file"},
        {"empty.png", false, false, "empty file"},
        {"blank.txt", false, false, "empty file"},
        {"cut.json", false, false, "not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        const animation::OpenOutcome out = animation::openAnimationFile(path, 100);
        EXPECT_EQ(bool(out.animation), c.opens) << out.error.toStdString();
        if (!c.opens) {
            // Errors begin with the path as it was passed in, so the user can tell which file was
            // refused.
            EXPECT_TRUE(out.error.startsWith(path + ": ")) << out.error.toStdString();
            EXPECT_TRUE(out.error.contains(c.message)) << out.error.toStdString();
        } else {
            // Compared only for files that open; in the rows that are refused, fromImage has no
            // effect.
            EXPECT_EQ(out.fromImage, c.fromImage);
        }
    }
}

TEST_F(AnimationImport, MoreImagesThanTheStoreHoldsAreRefused) {
    const QString path = dir.filePath("long.gif");
    // One image more than the limit of 1001. The second half of the test shortens the list to
    // exactly the limit, so both sides of the boundary are checked.
    std::vector<std::vector<std::uint8_t>> images(1002, imageOf(pattern(1)));
    writeGif(path, images, 5);
    const animation::OpenOutcome out = animation::openAnimationFile(path, 100);
    EXPECT_FALSE(out.animation);
    EXPECT_TRUE(out.error.contains("at most 1001 frames")) << out.error.toStdString();
    images.resize(1001);
    writeGif(path, images, 5);
    const animation::OpenOutcome full = animation::openAnimationFile(path, 100);
    ASSERT_TRUE(full.animation) << full.error.toStdString();
    // Frames count from 0, so 1001 images end at frame 1000.
    EXPECT_EQ(full.animation->editFrame, 1000);
}

namespace {

// Only the header of an image that says it is `width` x `height`, and a
// few bytes of data: what a bomb of a few bytes claims.
QByteArray gifClaiming(int width, int height) {
    // The real image is a single pixel, so the data stays tiny whatever size is patched in below.
    QByteArray g = gifBytes(width, height, {{0, 0, 1, 1, 1}});
    // The image descriptor: ',' then left, top, width, height (little endian).
    const qsizetype at = g.indexOf(',', 13);
    // The comma is at offset 0, and left and top take offsets 1 to 4, so the width starts at 5 and
    // the height at 7, low byte first.
    g[at + 5] = char(width & 0xFF);
    g[at + 6] = char(width >> 8);
    g[at + 7] = char(height & 0xFF);
    g[at + 8] = char(height >> 8);
    return g;
}

// Builds an expected frame from a rule on column and row, so the tests need not spell out cell
// indices.
FrameStore::Frame frameLitWhere(const std::function<bool(int column, int row)>& lit) {
    FrameStore::Frame f{};
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < 7; ++r) f[std::size_t(7 * c + r)] = lit(c, r);
    return f;
}

}  // namespace

TEST_F(AnimationImport, GifImagesAreComposedOnTheScreenAsTheirDisposalSays) {
    // A 70 x 70 screen, 10 x 10 pixels a cell: a white left half, then a
    // column drawn over it (kept), then one that goes again (to the
    // background, then to what was before), then a transparent image.
    const int none = DISPOSAL_UNSPECIFIED;
    const QByteArray gif = gifBytes(70, 70,
                                    {{0, 0, 30, 70, 1, none},
                                     {60, 0, 10, 70, 1, DISPOSE_BACKGROUND},
                                     {50, 0, 10, 70, 1, DISPOSE_PREVIOUS},
                                     {0, 0, 70, 70, 2, none}});
    const animation::OpenOutcome out = animation::importImageData(gif, "disposal.gif", 100);
    ASSERT_TRUE(out.animation) << out.error.toStdString();
    EXPECT_TRUE(out.notice.isEmpty());
    // The first image is 30 pixels wide, which at 10 pixels a cell covers columns 0 to 2.
    const auto half = [](int c, int) { return c < 3; };
    EXPECT_EQ(out.animation->frames.frame(0), frameLitWhere(half));
    EXPECT_EQ(out.animation->frames.frame(1), frameLitWhere([&](int c, int r) { return half(c, r) || c == 6; }));
    EXPECT_EQ(out.animation->frames.frame(2), frameLitWhere([&](int c, int r) { return half(c, r) || c == 5; }));
    // The last image draws nothing visible, so this frame shows what the disposals before it left
    // on the screen.
    EXPECT_EQ(out.animation->frames.frame(3), frameLitWhere(half)) << "column 6 went to the background, 5 to before";
    EXPECT_EQ(out.animation->editFrame, 3);
    EXPECT_EQ(out.animation->periodMs, 40);
}

TEST_F(AnimationImport, PictureBombsAreRefusedBeforeDecodingOrImportedWithinBounds) {
    // A few kilobytes that claim more than any animation: a thousand and
    // more images, or images of billions of pixels. Refused by what the
    // headers say (the toolkit's reader would compose each image on the
    // whole screen: 264 MB and minutes for the first case). A screen of
    // any size is sampled, never allocated: a thousand one-pixel images on
    // it import. Time and memory: bench/animation_files_bench.
    std::vector<GifImage> dots(1002);
    // Spreads the dots over the screen, wrapping at its edge: dot 1001 lies at x = 5005 and y =
    // 7007 - 5600 = 1407.
    for (std::size_t i = 0; i < dots.size(); ++i) dots[i] = {int(i * 5 % 5600), int(i * 7 % 5600), 1, 1, 1};
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* refusal;  // nullptr: imported
        int frames;
    } cases[] = {
        {"1002 one-pixel images on a 5600 x 5600 screen", gifBytes(5600, 5600, dots),
         "has 1002 images; Vudi holds at most 1001 frames", 0},
        {"1001 of them", gifBytes(5600, 5600, {dots.begin(), dots.begin() + 1001}), nullptr, 1001},
        {"an image claiming 65535 x 65535 pixels", gifClaiming(65535, 65535), "4294 million pixels in all", 0},
        {"a screen of 65535 x 65535, one image of a pixel", gifBytes(65535, 65535, {{0, 0, 1, 1, 1}}), nullptr, 1},
    };
    // 65535 * 65535 is 4294836225, reported as 4294 million. The last case has a screen just as
    // large but an image of one pixel and is imported, so the pixel limit counts the images and
    // not the screen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const animation::OpenOutcome out = animation::importImageData(c.bytes, "bomb.gif", 100);
        if (c.refusal) {
            EXPECT_FALSE(out.animation);
            EXPECT_TRUE(out.error.startsWith("bomb.gif: ")) << out.error.toStdString();
            EXPECT_TRUE(out.error.contains(c.refusal)) << out.error.toStdString();
        } else {
            ASSERT_TRUE(out.animation) << out.error.toStdString();
            EXPECT_EQ(out.animation->editFrame, c.frames - 1);
        }
    }
}

TEST_F(AnimationImport, AGifCutShortImportsItsCompleteImagesAndSaysSo) {
    std::vector<GifImage> columns;
    // Each column is cleared before the next is drawn, so frame f shows column f alone and a
    // missing or shifted image is noticed.
    for (int c = 0; c < 7; ++c) columns.push_back({10 * c, 0, 10, 70, 1, DISPOSE_BACKGROUND});
    const QByteArray whole = gifBytes(70, 70, columns);
    // Cut inside the fifth image's data, and just before the end mark.
    const qsizetype fifth = [&] {
        // Skips the 13 bytes of header and screen descriptor and the 3 * 4 bytes of colour table,
        // where a byte could equal a comma by chance. Each round then finds the next image
        // descriptor.
        qsizetype at = 13 + 3 * 4;
        for (int i = 0; i < 5; ++i) at = whole.indexOf(',', at + 1);
        return at;
    }();
    struct Case {
        const char* name;
        QByteArray bytes;
        int frames;
        const char* notice;
    } cases[] = {
        {"inside an image", whole.left(fifth + 14), 4, "the file ends inside an image (cut short?)"},
        {"before the end mark", whole.left(whole.size() - 1), 7, "the file ends before its end mark"},
        {"whole", whole, 7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const animation::OpenOutcome out = animation::importImageData(c.bytes, "cut.gif", 100);
        ASSERT_TRUE(out.animation) << out.error.toStdString();
        EXPECT_EQ(out.animation->editFrame, c.frames - 1);
        // The frames before the cut have to be intact: a cut in the fifth image leaves frames 0 to
        // 3, showing columns 0 to 3.
        for (int f = 0; f < c.frames; ++f)
            EXPECT_EQ(out.animation->frames.frame(f), frameLitWhere([f](int col, int) { return col == f; })) << f;
        if (c.notice) {
            EXPECT_TRUE(out.notice.startsWith("cut.gif: " + QString(c.notice))) << out.notice.toStdString();
            // The notice also tells how many images were kept, 4 or 7 here.
            EXPECT_TRUE(out.notice.contains(QString("the %1 complete images").arg(c.frames)))
                << out.notice.toStdString();
        } else {
            EXPECT_TRUE(out.notice.isEmpty()) << out.notice.toStdString();
        }
    }
    // Cut before any image is complete: nothing to import.
    const animation::OpenOutcome none = animation::importImageData(whole.left(40), "cut.gif", 100);
    // With no complete image the outcome is an error without an animation, not a notice beside a
    // partial one.
    EXPECT_FALSE(none.animation);
    EXPECT_TRUE(none.error.startsWith("cut.gif: not a picture Vudi can read")) << none.error.toStdString();
}
