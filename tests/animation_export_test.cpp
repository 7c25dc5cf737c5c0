// Exports read back the way their users read them: the header through the
// compiler this build uses, the GIF through giflib, the PNG through Qt.

#include "animation/animation_export.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

#include "animation/animation_file.h"
#include "animation/lamp_picture.h"
#include "run_program.h"

using animation::Animation;
using animation::FrameStore;
using testing_support::run;
namespace lp = animation::lamp_picture;

namespace {

// The pattern repeats every six frames and differs between neighbours, so an export that is off by
// one frame shows up. Frame 0 lights cells 0, 5 and 6 (0, 55 and 66 modulo 6 are 0, 1 and 0) but
// not cell 1 (11 modulo 6 is 5).
Animation sample(int frames, int period) {
    Animation a;
    for (int f = 0; f < frames; ++f)
        for (int k = 0; k < panel::kCells; ++k) a.frames.setCell(f, k, (k * 11 + f * 5) % 6 < 2);
    // Exports run at least to editFrame, so pointing it at the last frame makes the exported count
    // exactly `frames`, even if that frame were dark.
    a.editFrame = static_cast<std::int16_t>(frames - 1);
    a.periodMs = period;
    return a;
}

// The centre of a lamp of the frame at place `frame` of a grid `across` frames wide.
QPoint lampCentre(int frame, int column, int row, int across = 1) {
    // Frames fill the grid row by row: with 15 across, frame 100 sits at place column 10, row 6.
    // With the default of 1 across, frame 0 is the picture's top left.
    return {lp::lampLeft(frame % across, column) + lp::kLamp / 2, lp::lampTop(frame / across, row) + lp::kLamp / 2};
}

// Delays are kept in GIF units, hundredths of a second. A failed read leaves the defaults: no
// images, no delays, no loop.
struct GifReadBack {
    int images = 0;
    std::vector<int> delays;
    bool loops = false;
    std::vector<std::vector<QRgb>> centres;  // per image, the 49 lamp centres' colours
};

GifReadBack readGif(const QString& path) {
    GifReadBack out;
    int error = 0;
    // The wrapper lambda supplies DGifCloseFile's second argument. The pointer closes the file on
    // every return path, and does nothing when the open failed and it is null.
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpenFileName(path.toLocal8Bit().constData(), &error),
                                                             [](GifFileType* g) { DGifCloseFile(g, nullptr); });
    // A failed open reports through `error`, as there is no gif object to ask; a failed slurp
    // reports through gif->Error. ADD_FAILURE marks the test failed without leaving it, so the
    // caller still gets a result to check.
    if (!gif || DGifSlurp(gif.get()) != GIF_OK) {
        ADD_FAILURE() << "giflib cannot read the export: " << GifErrorString(gif ? gif->Error : error);
        return out;
    }
    out.images = gif->ImageCount;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock gcb{};
        EXPECT_EQ(DGifSavedExtensionToGCB(gif.get(), i, &gcb), GIF_OK) << "image " << i << " has no delay";
        out.delays.push_back(gcb.DelayTime);
        // An image's own colour map takes precedence over the file's shared one.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        std::vector<QRgb> centres;
        for (int k = 0; k < panel::kCells; ++k) {
            // Cells are numbered down the columns: k = 9 is column 1, row 2. Each image is one
            // whole frame, hence place 0.
            const QPoint p = lampCentre(0, k / 7, k % 7);
            const GifColorType c = map->Colors[image.RasterBits[p.y() * image.ImageDesc.Width + p.x()]];
            centres.push_back(qRgb(c.Red, c.Green, c.Blue));
        }
        out.centres.push_back(centres);
    }
    // giflib files the extensions before the first image with that image.
    if (gif->ImageCount > 0) {
        const SavedImage& first = gif->SavedImages[0];
        // The loop block is followed by its data as a separate extension block, so the search
        // stops one short of the end to keep e + 1 valid.
        for (int e = 0; e + 1 < first.ExtensionBlockCount; ++e) {
            const ExtensionBlock& b = first.ExtensionBlocks[e];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                QByteArray(reinterpret_cast<const char*>(b.Bytes), 11) == "NETSCAPE2.0") {
                const ExtensionBlock& sub = first.ExtensionBlocks[e + 1];
                // The data is the sub-block id 1, then a 16-bit repeat count, low byte first; a
                // count of 0 means loop for ever.
                out.loops = sub.ByteCount == 3 && sub.Bytes[0] == 1 && sub.Bytes[1] == 0 && sub.Bytes[2] == 0;
            }
        }
    }
    return out;
}

}  // namespace

// The header compiled as C++ and as C, warnings as errors, by the build's
// compiler; the program it is part of prints what it holds.
TEST(AnimationExport, TheHeaderCompilesAndHoldsTheFramesBytes) {
    QTemporaryDir dir;
    // The identifiers show how a file name becomes a C name: characters that C does not allow turn
    // into underscores, a leading digit gets a prefix, and a leading underscore is dropped.
    struct Case {
        const char* baseName;
        const char* identifier;
        Animation a;
    } cases[] = {
        {"wave", "wave", sample(3, 100)},
        {"3 frames-v2.final", "vudi_3_frames_v2_final", sample(1, 25)},
        {"_Reserved", "Reserved", sample(1001, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseName);
        const QString header = dir.filePath(QString(c.baseName) + ".h");
        ASSERT_FALSE(animation::exportAnimation(c.a, header));
        // The array's name uses the lower-case form and the macros the upper-case one, as in
        // wave_frames and WAVE_FRAME_COUNT.
        const QByteArray lower = QByteArray(c.identifier).toLower(), upper = QByteArray(c.identifier).toUpper();
        QFile driver(dir.filePath("driver.c"));
        ASSERT_TRUE(driver.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The bare file name is enough for the include, because the driver lies in the same
        // directory as the header.
        driver.write("#include <stdio.h>\n#include \"" + QFileInfo(header).fileName().toUtf8() + "\"\n");
        driver.write("int main(void) {\n  int f, c;\n  printf(\"%d %d\\n\", " + upper + "_FRAME_COUNT, " + upper +
                     "_PERIOD_MS);\n  for (f = 0; f < " + upper + "_FRAME_COUNT; ++f) {\n    for (c = 0; c < 7; ++c) " +
                     "printf(\"%02x\", " + lower + "_frames[f][c]);\n    printf(\"\\n\");\n  }\n  return 0;\n}\n");
        // Closing flushes the source to disk before the compiler reads it.
        driver.close();
        QString expected = QString("%1 %2\n").arg(c.a.usedFrames()).arg(c.a.periodMs);
        for (int f = 0; f < c.a.usedFrames(); ++f) {
            for (std::uint8_t b : animation::frameToBytes(c.a.frames.frame(f)))
                expected += QString("%1").arg(b, 2, 16, QChar('0'));
            expected += "\n";
        }
        // The -x option must come before the source file; it sets the language whatever the .c
        // suffix suggests.
        for (const QStringList& language :
             {QStringList{"-x", "c++", "-std=c++20"}, QStringList{"-x", "c", "-std=c99"}}) {
            SCOPED_TRACE(language.join(' ').toStdString());
            int status = 0;
            const QString exe = dir.filePath("driver");
            const QString out =
                run(CXX_COMPILER,
                    language + QStringList{"-Wall", "-Wextra", "-Werror", "-pedantic", driver.fileName(), "-o", exe},
                    &status);
            // Stop here on failure, since an executable left by an earlier pass could otherwise be
            // run instead.
            ASSERT_EQ(status, 0) << out.toStdString();
            EXPECT_EQ(run(exe, {}, &status), expected);
            EXPECT_EQ(status, 0);
        }
    }
}

TEST(AnimationExport, TheGifHasOneImageAFrameShownForThePeriodAndLoops) {
    QTemporaryDir dir;
    // Periods of 25 and 37 ms are no whole number of hundredths, so delays have to vary. Four
    // frames of 37 ms last 148 ms: delays 4, 4, 4, 3 total 150 and pass, while four 4s total 160
    // and fail the pace check.
    struct Case {
        int frames, period;
    } cases[] = {{1, 100}, {3, 25}, {4, 37}, {10, 400}, {1001, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames of " + std::to_string(c.period) + " ms");
        const Animation a = sample(c.frames, c.period);
        const QString path = dir.filePath("a.gif");
        ASSERT_FALSE(animation::exportAnimation(a, path));
        const GifReadBack back = readGif(path);
        EXPECT_EQ(back.images, c.frames);
        EXPECT_TRUE(back.loops);
        int total = 0;
        for (int d : back.delays) {
            EXPECT_LT(std::abs(d * 10 - c.period), 10) << "each frame within a hundredth of the period";
            EXPECT_GE(d, 2) << "browsers stretch delays under 20 ms to 100 ms";
            total += d;
        }
        EXPECT_LE(std::abs(total * 10 - c.frames * c.period), 5) << "the loop keeps its pace";
        // Lamps are compared in the first 20 images at most; the minimum also keeps the index
        // inside `centres` when fewer were read.
        for (int f = 0; f < std::min(back.images, 20); ++f)
            for (int k = 0; k < panel::kCells; ++k)
                EXPECT_EQ(back.centres[std::size_t(f)][std::size_t(k)],
                          (a.frames.cell(f, k) ? lp::lit() : lp::unlit()).rgb())
                    << "frame " << f << " lamp " << k;
    }
}

TEST(AnimationExport, ThePngShowsTheFramesAsLampsInAGridAViewerOpens) {
    QTemporaryDir dir;
    // The expected places are the square root of the count rounded up, by as many rows as that
    // needs: 200 frames give 15 columns and 14 rows, with the last 10 places left over.
    struct Case {
        int frames;
        QSize places;
    } cases[] = {{1, {1, 1}}, {2, {2, 1}}, {5, {3, 2}}, {200, {15, 14}}, {1001, {32, 32}}};
    for (const Case& c : cases) {
        const int frames = c.frames;
        SCOPED_TRACE(frames);
        const Animation a = sample(frames, 100);
        const QString path = dir.filePath("a.png");
        ASSERT_FALSE(animation::exportAnimation(a, path));
        const QImage png(path);
        ASSERT_FALSE(png.isNull());
        EXPECT_EQ(png.size(), c.places * lp::kFrameSide);
        EXPECT_LE(std::max(png.width(), png.height()), 16384) << "ImageMagick's limit";
        // The first, middle and last frames check that places wrap correctly: frame 1000 of 1001
        // belongs at column 8, row 31.
        for (int f : {0, frames / 2, frames - 1})
            for (int k = 0; k < panel::kCells; ++k) {
                // Going back half a lamp from this centre lands exactly on the lamp's left edge,
                // where the outline is checked.
                const QPoint p = lampCentre(f, k / 7, k % 7, c.places.width());
                EXPECT_EQ(png.pixel(p), (a.frames.cell(f, k) ? lp::lit() : lp::unlit()).rgb()) << f << " " << k;
                // The outline of every lamp, lit or not, is drawn.
                EXPECT_LT(qGray(png.pixel(p.x() - lp::kLamp / 2, p.y())), 128) << f << " " << k;
            }
    }
}

TEST(AnimationExport, ExportsHoldFramesUpToEditFrameOrTheLastLitOne) {
    Animation a;
    // Frame 4 is the last lit one, so it outweighs editFrame 1 and gives five frames, 0 to 4;
    // editFrame 9 then outweighs it and gives ten.
    a.frames.setCell(4, 0, true);
    a.editFrame = 1;
    EXPECT_TRUE(animation::exportHeader(a, "x").contains("#define X_FRAME_COUNT 5\n"));
    a.editFrame = 9;
    EXPECT_TRUE(animation::exportHeader(a, "x").contains("#define X_FRAME_COUNT 10\n"));
    // Ten frames of seven columns side by side make 70 by 7.
    EXPECT_EQ(animation::exportCells(a).size(), QSize(70, 7));
    EXPECT_EQ(animation::exportLampGrid(Animation{}).size(), QSize(lp::kFrameSide, lp::kFrameSide))
        << "an empty store exports frame 0";
}

TEST(AnimationExport, AnUnknownSuffixOrAnUnwritablePlaceIsRefusedAndWritesNothing) {
    QTemporaryDir dir;
    // The first two names fail on their suffix; the third has a good suffix but its directory does
    // not exist.
    for (const QString& name : {QString("a.txt"), QString("a"), QString("missing/a.gif")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        const auto error = animation::exportAnimation(sample(2, 100), path);
        // The error is dereferenced next, so the test must stop if there is none.
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->startsWith(path + ": ")) << error->toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_TRUE(animation::exportAnimation(sample(2, 100), dir.filePath("x.txt"))->contains(".h"))
        << "the message names the formats there are";
    EXPECT_FALSE(animation::exportAnimation(sample(2, 100), dir.filePath("UPPER.GIF"))) << "suffixes in any case";
}
