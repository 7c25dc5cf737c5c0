// Every export that holds frames, read back by Vudi: the same frames come
// back, whatever the animation, and pictures made by other tools (sprite
// strips) open as the frames they show.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <functional>

#include "animation/animation_export.h"
#include "animation/frame_operations.h"
#include "animation/image_import.h"
#include "drawn_animation.h"

using animation::Animation;
using animation::ExportFormat;
using animation::FrameStore;
using testing_support::drawn;

namespace {

// Each test gets a fixture object of its own, so dir is a fresh folder that goes away with the
// fixture. The loops below write the same file names again and again, so each pass must save its
// file before it opens it.
class AnimationRoundTrip : public ::testing::Test {
protected:
    // The GIF reader is a plug-in, found through the application.
    static void SetUpTestSuite() {
        // QCoreApplication keeps a reference to argc and reads argv for as long as it lives, so
        // all three are static. An instance that already exists is used as it is.
        static int argc = 1;
        static char name[] = "animation_round_trip";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    QTemporaryDir dir;
};

struct Drawn {
    const char* name;
    std::function<Animation()> make;
};

// Each predicate gets the frame f and the cell k and says whether that cell is lit. In the corner
// case frame 0 lights cell 0 and frame 1 lights cell 48, so frames read back in the wrong order
// would show. The entries hold functions, so an animation is built when the test reaches it.
const Drawn kAnimations[] = {
    {"one empty frame", [] { return Animation{}; }},
    {"one frame, every cell lit", [] { return drawn(1, 0, 100, [](int, int) { return true; }); }},
    {"two frames, a corner each", [] { return drawn(2, 1, 50, [](int f, int k) { return k == (f ? 48 : 0); }); }},
    {"empty frames after the last lit one, up to editFrame",
     [] { return drawn(3, 6, 200, [](int f, int k) { return (f + k) % 5 == 0; }); }},
    {"1001 frames, each its own",
     [] { return drawn(1001, 1000, 25, [](int f, int k) { return ((f * 7 + k * 13) % 11) < 4 || f == 1000; }); }},
    {"1001 frames, every cell lit", [] { return drawn(1001, 1000, 400, [](int, int) { return true; }); }},
    {"durations of their own, in whole hundredths",
     [] {
         Animation a = drawn(5, 4, 100, [](int f, int k) { return k == f; });
         // A GIF counts delays in hundredths of a second, so each duration must be a multiple of
         // 10 ms to come back unchanged: 250 is stored as 25, 30 as 3. Frames 1 and 4 are given
         // none of their own.
         a.frames.setDurationMs(0, 250);
         a.frames.setDurationMs(2, 10000);
         a.frames.setDurationMs(3, 30);
         return a;
     }},
    {"most frames with a duration of 1 s",
     [] {
         Animation a = drawn(4, 3, 100, [](int f, int k) { return k == 2 * f; });
         // Frame 2 is left out, so the duration set by hand is the common one and the frame
         // without it is the exception. A reader that applied the commonest duration to all the
         // frames would fail on frame 2.
         for (int f : {0, 1, 3}) a.frames.setDurationMs(f, 1000);
         return a;
     }},
};

}  // namespace

TEST_F(AnimationRoundTrip, EveryExportThatHoldsFramesOpensAsTheSameFrames) {
    struct Format {
        const char* name;
        ExportFormat format;
        // keepsTiming adds a comparison of shownMs frame by frame, keepsEverything one of the
        // whole Animation. The two picture formats set neither, so for them only the frames, their
        // number and editFrame are compared.
        bool keepsTiming, keepsEverything;
    } formats[] = {
        {"a.gif", ExportFormat::Gif, true, false},
        {"lamps.png", ExportFormat::LampGrid, false, false},
        {"cells.png", ExportFormat::Cells, false, false},
        {"a.vudi", ExportFormat::AnimationFile, true, true},
        // The byte exports with their default options (every option:
        // animation_firmware_import_test.cpp).
        {"a.h", ExportFormat::Header, true, false},
        {"a.json", ExportFormat::Json, true, false},
        {"a.py", ExportFormat::Python, true, false},
    };
    for (const Drawn& d : kAnimations) {
        const Animation a = d.make();
        for (const Format& f : formats) {
            SCOPED_TRACE(std::string(d.name) + " as " + f.name);
            const QString path = dir.filePath(f.name);
            // The result converts to true on failure. The assertion is fatal because the open
            // below would otherwise read no file, or the one the previous animation left under
            // this name.
            ASSERT_FALSE(animation::exportAnimation(a, path, f.format));
            const animation::OpenOutcome back = animation::openAnimationFile(path, 100);
            ASSERT_TRUE(back.animation) << back.error.toStdString();
            EXPECT_EQ(back.animation->usedFrames(), a.usedFrames());
            EXPECT_EQ(back.animation->editFrame, a.usedFrames() - 1) << "the loop plays every exported frame";
            for (int n = 0; n < a.usedFrames(); ++n) {
                // Only the first differing frame is reported, since one shift could otherwise
                // print up to 1001 failures. ADD_FAILURE is not fatal, so the timing check and the
                // remaining formats still run.
                if (back.animation->frames.frame(n) == a.frames.frame(n)) continue;
                ADD_FAILURE() << "frame " << n << " differs";
                break;
            }
            // How long each frame is shown; the GIF keeps it in hundredths.
            if (f.keepsTiming) {
                // The comparison is of the time a frame is shown, not of how the file spells it,
                // so a format may store one common period or a duration for each frame.
                for (int n = 0; n < a.usedFrames(); ++n) {
                    if (back.animation->shownMs(n) == a.shownMs(n)) continue;
                    ADD_FAILURE() << "frame " << n << " is shown for " << back.animation->shownMs(n) << " ms, not "
                                  << a.shownMs(n);
                    break;
                }
            }
            if (f.keepsEverything) {
                EXPECT_EQ(*back.animation, a);
            }
        }
    }
}

// Pictures drawn elsewhere: a sprite strip of square frames, either way, at
// any size a cell; one picture that is no strip is one frame.
TEST_F(AnimationRoundTrip, AStripOfSquareFramesOpensAsItsFrames) {
    // Frame i lights the cell in column i, row i.
    auto strip = [](int frames, int pixelsACell, bool across) {
        const int side = 7 * pixelsACell;
        QImage picture(across ? frames * side : side, across ? side : frames * side, QImage::Format_RGB32);
        // A QImage made from a size alone has undefined pixels, so the unlit cells have to be
        // painted too.
        picture.fill(Qt::black);
        for (int i = 0; i < frames; ++i)
            for (int y = 0; y < pixelsACell; ++y)
                for (int x = 0; x < pixelsACell; ++x) {
                    // The lit cell runs down the diagonal and starts again after seven frames:
                    // frame 8 lights column 1, row 1, as frame 1 does.
                    const int cx = (i % 7) * pixelsACell + x, cy = (i % 7) * pixelsACell + y;
                    // Only the axis along the strip gets the frame's offset. With ten pixels a
                    // cell, side is 70, so frame 2 of a strip across fills x 160 to 169 and y 20
                    // to 29.
                    picture.setPixel(across ? i * side + cx : cx, across ? cy : i * side + cy, qRgb(255, 255, 255));
                }
        return picture;
    };
    struct Case {
        const char* name;
        QImage picture;
        int frames;  // 0: refused
    } cases[] = {
        {"21 x 7, three frames side by side", strip(3, 1, true), 3},
        {"7 x 21, three frames one above the other", strip(3, 1, false), 3},
        {"ten pixels a cell", strip(4, 10, true), 4},
        {"1001 frames", strip(1001, 1, true), 1001},
        {"1002 frames", strip(1002, 1, true), 0},
        {"one square frame", strip(1, 3, true), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("strip.png");
        ASSERT_TRUE(c.picture.save(path));
        const animation::OpenOutcome out = animation::openAnimationFile(path, 100);
        if (c.frames == 0) {
            // Fatal, because the continue below skips every check of the frames for a refused
            // picture.
            ASSERT_FALSE(out.animation);
            EXPECT_TRUE(out.error.contains("at most 1001")) << out.error.toStdString();
            continue;
        }
        ASSERT_TRUE(out.animation) << out.error.toStdString();
        EXPECT_EQ(out.animation->editFrame, c.frames - 1);
        for (int f = 0; f < c.frames; ++f) {
            FrameStore::Frame expected{};
            // Cell numbers are 7 * column + row, so the diagonal cell d is 7 * d + d = 8 * d:
            // frame 3 expects cell 24, frame 6 cell 48, and frame 7 cell 0 again.
            expected[std::size_t(8 * (f % 7))] = true;
            ASSERT_EQ(out.animation->frames.frame(f), expected) << "frame " << f;
        }
    }
    // A picture whose sides do not divide stays one frame, scaled.
    QImage wide(30, 7, QImage::Format_RGB32);
    // 30 is not a multiple of 7, so the width holds no whole number of square frames. With every
    // pixel white the expected frame is fully lit, however the scaling picks or blends its pixels.
    wide.fill(Qt::white);
    ASSERT_TRUE(wide.save(dir.filePath("wide.png")));
    const auto out = animation::openAnimationFile(dir.filePath("wide.png"), 100);
    ASSERT_TRUE(out.animation);
    EXPECT_EQ(out.animation->editFrame, 0);
    EXPECT_EQ(out.animation->frames.frame(0), animation::inverted(FrameStore::Frame{}));
}

// A byte export opens as frames that belong to no file; an animation file
// named .json is still an animation file.
TEST_F(AnimationRoundTrip, AByteExportOpensAsFramesAndAnAnimationNamedJsonAsAnAnimation) {
    Animation a;
    // Only frame 1 is lit while editFrame is 3, so the saved file must also keep the empty frames
    // 2 and 3 to compare equal.
    a.frames.setCell(1, 20, true);
    a.editFrame = 3;
    ASSERT_FALSE(animation::exportAnimation(a, dir.filePath("wave.json"), ExportFormat::Json));
    // Both files end in .json, so the extension cannot tell them apart; the different fromImage
    // results below have to come from what the files contain.
    ASSERT_FALSE(animation::saveAnimationFile(dir.filePath("saved.json"), a));
    const animation::OpenOutcome exported = animation::openAnimationFile(dir.filePath("wave.json"), 100);
    ASSERT_TRUE(exported.animation) << exported.error.toStdString();
    EXPECT_TRUE(exported.fromImage) << "Save must not write over the export";
    const animation::OpenOutcome saved = animation::openAnimationFile(dir.filePath("saved.json"), 100);
    ASSERT_TRUE(saved.animation) << saved.error.toStdString();
    EXPECT_FALSE(saved.fromImage);
    EXPECT_EQ(*saved.animation, a);
}
