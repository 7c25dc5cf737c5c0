// The built vudi program: files and exports on its command line, and the
// frames kept for recovery when the process is killed outright.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "animation/animation_export.h"
#include "animation/animation_file.h"
#include "animation/image_import.h"
#include "animation_fixture.h"
#include "animation_scripted_dialogs.h"
#include "special_files.h"

using animation::Animation;

namespace {

// Starts at -1, which no test expects, so a run that hung or died of a signal cannot pass for one
// of the exit statuses 0, 1 or 2.
struct Outcome {
    int status = -1;
    QString err;
};

// A private home and data folder, so that no test reads or writes the
// user's own recovery copies.
QProcessEnvironment environmentIn(const QTemporaryDir& dir, bool display) {
    // Starts from the inherited environment so that the search paths the program needs to load
    // stay in place. Just the folders and the display settings are replaced.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.filePath("home"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    QDir().mkpath(dir.filePath("home"));
    QDir().mkpath(dir.filePath("runtime"));
    // The XDG rules want the runtime folder open to its owner alone. Qt complains on standard
    // error about other permissions, and these tests read that stream.
    QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Both go in either case: a desktop session running the tests must not lend its screen to a
    // run that is meant to have none.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // Offscreen lets the program build its windows without a display server. In the other case an
    // inherited platform choice is dropped too, or a run that needed a window could still succeed
    // on a machine that sets one.
    if (display)
        env.insert("QT_QPA_PLATFORM", "offscreen");
    else
        env.remove("QT_QPA_PLATFORM");
    return env;
}

// Runs the program to its end and blocks meanwhile, so it suits command lines that finish by
// themselves. Tests that must catch Vudi while it is running start their own QProcess with the
// same environment.
Outcome vudi(const QTemporaryDir& dir, const QStringList& args, bool display = true, int timeoutMs = 60000) {
    QProcess p;
    p.setProcessEnvironment(environmentIn(dir, display));
    p.start(VUDI_PROGRAM, args);
    Outcome r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Collects the killed process before the QProcess object goes out of scope, as kill()
        // merely sends the signal and does not wait.
        p.waitForFinished();
        r.err = "hung";
        return r;
    }
    // exitCode() has a meaning just after a normal exit. A crash is mapped to -1 so that it
    // differs from a status the program chose.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Tests the condition before the first sleep and about every 50 ms after it, and gives up with
// false once the seconds have passed. No event loop runs meanwhile, so a condition that depends on
// a QProcess's output has to pump that process itself.
bool waitFor(const std::function<bool()>& condition, int seconds = 60) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > seconds * 1000) return false;
        QThread::msleep(50);
    }
    return true;
}

// One white dot in each column c, at row 3c mod 7: rows 0, 3, 6, 2, 5, 1, 4. No two dots share a
// row, and the pattern is not symmetric, so an import that swapped rows and columns would give
// other frames.
QImage dotPicture() {
    QImage picture(7, 7, QImage::Format_RGB32);
    picture.fill(Qt::black);
    for (int c = 0; c < 7; ++c) picture.setPixelColor(c, (c * 3) % 7, Qt::white);
    return picture;
}

// A file that cannot be opened reads as empty, so a missing export shows up as a failed comparison
// with the expected bytes.
QByteArray contentsOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Google Test builds a new fixture for each test, so every test gets its own folder, input files
// and recovery data. The inputs are written by SetUp before a program starts, and the folder goes
// away with the fixture.
class VudiProgram : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::qtTestApp();
        // Frames 0 and 2 are lit and frame 1 stays blank between them, so the animation is three
        // frames long and an export that dropped blank frames would be noticed.
        good.frames.setCell(0, 3, true);
        good.frames.setCell(2, 40, true);
        good.periodMs = 50;
        ASSERT_FALSE(animation::saveAnimationFile(dir.filePath("good.vudi"), good));
        QFile bad(dir.filePath("bad.vudi"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("{\"format\": \"vudi-animation\",\n  \"version\": 1,,\n}");
        bad.close();
        QFile spoiled(dir.filePath("bad.h"));
        ASSERT_TRUE(spoiled.open(QIODevice::WriteOnly));
        // Cell 3 of frame 0 is exported as 0x08 in byte 0. Turned into 0x108 it is 264, one of the
        // values a byte cannot hold, while the rest of the header stays well formed.
        spoiled.write(animation::exportHeader(good, "bad").replace("0x08", "0x108"));
        spoiled.close();
        QFile newer(dir.filePath("newer.vudi"));
        ASSERT_TRUE(newer.open(QIODevice::WriteOnly));
        // The frames list is empty as well, yet the message expected is the one about the version:
        // a newer file has to be recognised before its contents are judged.
        newer.write(R"({"format": "vudi-animation", "version": 3, "frames": []})");
        newer.close();
        ASSERT_TRUE(dotPicture().save(dir.filePath("dots.png")));
    }
    QString path(const char* name) const { return dir.filePath(name); }
    QString copiesFolder() const { return dir.filePath("data/vudi"); }
    // The pattern ends in .vudi, so the lock files beside the copies, named with .lock added, are
    // not counted. The folder is read anew at each call, which lets waitFor poll it.
    QStringList copies() const { return QDir(copiesFolder()).entryList({"recovery-*.vudi"}, QDir::Files); }

    QTemporaryDir dir;
    Animation good;
};

}  // namespace

// Status 1 stands for a file that cannot be read or written, status 2 for a command line that
// makes no sense. The message has to name the file or the argument at fault.
TEST_F(VudiProgram, BadFilesOnTheCommandLineEndWithStatusOneAndSayWhy) {
    struct Case {
        const char* name;
        QStringList args;
        int status;
        QString message;
    } cases[] = {
        {"a missing file", {"--port", "sim", path("missing.vudi")}, 1, path("missing.vudi") + ": no such file"},
        {"not JSON", {"--port", "sim", path("bad.vudi")}, 1, path("bad.vudi") + ": not JSON"},
        {"JSON error's place", {"--port", "sim", path("bad.vudi")}, 1, "at line 2, column"},
        {"a newer version", {"--port", "sim", path("newer.vudi")}, 1, "version 3, written by a newer Vudi"},
        {"two files", {"--port", "sim", path("good.vudi"), "other"}, 2, "unexpected argument 'other'"},
        {"export without its input", {"--export", path("out.h")}, 2, "--export OUT IN"},
        {"export of a bad file", {"--export", path("out.h"), path("bad.vudi")}, 1, path("bad.vudi") + ": not JSON"},
        {"a spoiled header", {"--port", "sim", path("bad.h")}, 1, path("bad.h") + ": frame 0, byte 0 is 264"},
        {"a spoiled header converted",
         {"--export", path("out.vudi"), path("bad.h")},
         1,
         path("bad.h") + ": frame 0, byte 0 is 264, not a byte"},
        {"export to an unknown format", {"--export", path("out.txt"), path("good.vudi")}, 1, ".h (C header)"},
        {"export into a missing folder", {"--export", path("no/out.gif"), path("good.vudi")}, 1, path("no/out.gif")},
        {"a layout that is none",
         {"--export", path("out.h"), "--layout", "diagonal", path("good.vudi")},
         2,
         "--layout is one of columns|rows, not 'diagonal'"},
        {"an export option without --export",
         {"--port", "sim", "--invert", path("good.vudi")},
         2,
         "--invert goes with --export OUT IN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases that begin with --port would open a window and get the offscreen platform. The
        // export cases run without a display, so their errors must come out without one.
        const Outcome r = vudi(dir, c.args, c.args.first() == "--port");
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("vudi: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // Checked after the loop, when all the cases that name these outputs have run: a failure must
    // leave neither a partial nor an empty file.
    EXPECT_FALSE(QFile::exists(path("out.h"))) << "a failed export writes nothing";
    EXPECT_FALSE(QFile::exists(path("out.txt")));
    EXPECT_FALSE(QFile::exists(path("out.vudi")));
}

TEST_F(VudiProgram, AFifoASocketOrADeviceIsRefusedAtOnceByWhatItIs) {
    // Nobody writes to the FIFO: a program that opened it to read would wait
    // for good. Named as an animation and as a picture (which is probed for
    // its format first), opened and exported.
    for (const QString& suffix : {QString(".vudi"), QString(".gif")}) {
        for (const testing_support::SpecialFile& f : testing_support::specialFilesIn(dir.path(), suffix)) {
            for (const QStringList& args :
                 {QStringList{"--port", "sim", f.path}, {"--export", path("out.h"), f.path}}) {
                SCOPED_TRACE((args.join(' ')).toStdString());
                // Ten seconds instead of the usual minute: a program stuck on the FIFO is killed
                // and comes back with status -1 and "hung", which fails both checks below.
                const Outcome r = vudi(dir, args, args.first() == "--port", 10000);
                EXPECT_EQ(r.status, 1) << r.err.toStdString();
                EXPECT_TRUE(r.err.contains(f.path + ": is a " + f.kind)) << r.err.toStdString();
            }
        }
    }
    EXPECT_FALSE(QFile::exists(path("out.h")));
}

// The expected bytes are made in this process by the same library calls, so the test is about the
// program passing files, names and options on correctly. The name given to exportHeader is the
// output file's name without its suffix: wave.h gives "wave".
TEST_F(VudiProgram, ExportsRunWithoutAWindowAndMatchTheFrames) {
    struct Case {
        const char* out;
        const char* in;
        QByteArray expected;
    } cases[] = {
        {"wave.h", "good.vudi", animation::exportHeader(good, "wave")},
        {"wave.gif", "good.vudi", *animation::exportGif(good, nullptr)},
        {"dots.h", "dots.png",
         animation::exportHeader(*animation::openAnimationFile(path("dots.png"), 100).animation, "dots")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const Outcome r = vudi(dir, {"--export", path(c.out), path(c.in)}, false);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(contentsOf(path(c.out)), c.expected);
    }
    EXPECT_TRUE(QImage(path("dots.png")).size() == QSize(7, 7)) << "the input is left alone";

    // The options reach the export.
    animation::ExportOptions rows;
    // These settings must stay in step with the options on the command line below, as the two
    // headers are compared byte for byte.
    rows.layout = animation::ByteLayout::Rows;
    rows.bitOrder = animation::BitOrder::Msb;
    rows.invert = true;
    rows.frames = animation::ExportFrames::Playing;
    const Outcome h = vudi(dir,
                           {"--export", path("rows.h"), "--layout", "rows", "--bit-order", "msb", "--invert",
                            "--frames", "playing", path("good.vudi")},
                           false);
    EXPECT_EQ(h.status, 0) << h.err.toStdString();
    EXPECT_EQ(contentsOf(path("rows.h")), animation::exportHeader(good, "rows", rows));
    const Outcome cells = vudi(dir, {"--export", path("cells.png"), "--png", "cells", path("good.vudi")}, false);
    EXPECT_EQ(cells.status, 0) << cells.err.toStdString();
    // Three frames of 7 by 7 cells side by side: 3 * 7 = 21 wide, 7 high.
    EXPECT_EQ(QImage(path("cells.png")).size(), QSize(21, 7)) << "one pixel a cell";

    // Vudi's own GIF back into an animation file: the frames drawn.
    const Outcome back = vudi(dir, {"--export", path("back.vudi"), path("wave.gif")}, false);
    EXPECT_EQ(back.status, 0) << back.err.toStdString();
    const auto read = animation::readAnimationFile(path("back.vudi"));
    ASSERT_TRUE(read.animation) << read.error.toStdString();
    EXPECT_EQ(read.animation->frames, good.frames);

    // The byte exports back into animation files, read as their options say.
    animation::Animation played = animation::exportedPart(good, rows);
    played.editFrame = std::int16_t(played.usedFrames() - 1);
    for (const char* in : {"rows.h", "wave.h"}) {
        SCOPED_TRACE(in);
        // No layout option is given on the way back: the header itself has to tell how its bytes
        // are arranged and carry the 50 ms period. The second round writes over the first one's
        // from-h.vudi.
        const Outcome r = vudi(dir, {"--export", path("from-h.vudi"), path(in)}, false);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        const auto fromH = animation::readAnimationFile(path("from-h.vudi"));
        ASSERT_TRUE(fromH.animation) << fromH.error.toStdString();
        EXPECT_EQ(fromH.animation->frames, (in == std::string("rows.h") ? played : good).frames);
        EXPECT_EQ(fromH.animation->periodMs, 50);
    }
}

// The first Vudi imports a picture (frames not saved anywhere) and is killed
// with SIGKILL once its copy is on disk; a second one started without a
// screen cannot ask and leaves the copy; a third, with a screen, asks and
// restores it.
TEST_F(VudiProgram, FramesOfAKilledVudiAreOfferedAtTheNextStart) {
    QProcess first;
    first.setProcessEnvironment(environmentIn(dir, true));
    first.start(VUDI_PROGRAM, {"--port", "sim", path("dots.png")});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return !copies().isEmpty() || first.state() == QProcess::NotRunning; }))
        << "no recovery copy appeared";
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
    // SIGKILL cannot be caught, so Vudi gets no chance to tidy up. What is on disk now is all that
    // the next start has to go by.
    first.kill();
    ASSERT_TRUE(first.waitForFinished());
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(copies().size(), 1);
    // Importing the same picture here with the same arguments gives the frames the program must
    // have had, so the copy can be compared as a whole.
    const Animation imported = *animation::openAnimationFile(path("dots.png"), 100).animation;
    const auto kept = animation::readAnimationFile(QDir(copiesFolder()).filePath(copies()[0]));
    ASSERT_TRUE(kept.animation) << kept.error.toStdString();
    EXPECT_EQ(*kept.animation, imported);
    // The lock file outlives its owner, so its mere presence must not keep a later Vudi from
    // offering the copy.
    EXPECT_TRUE(QFile::exists(QDir(copiesFolder()).filePath(copies()[0]) + ".lock")) << "the dead Vudi's lock is left";

    QProcess second;
    second.setProcessEnvironment(environmentIn(dir, true));
    second.start(VUDI_PROGRAM, {"--port", "sim"});
    QByteArray err;
    ASSERT_TRUE(waitFor([&] {
        // Lets QProcess read its pipes and notice an exit, as no event loop runs here. The output
        // is gathered in err because the message may arrive in pieces and reading takes it out of
        // the buffer.
        second.waitForReadyRead(50);
        err += second.readAllStandardError();
        return err.contains("not asked without a screen") || second.state() == QProcess::NotRunning;
    })) << err.toStdString();
    EXPECT_TRUE(err.contains("Restore them?")) << err.toStdString();
    second.terminate();
    ASSERT_TRUE(second.waitForFinished());
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_EQ(copies().size(), 1) << "unanswered, the copy waits";

    // The third start is this process, on the same data folder as the
    // program would find it.
    qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
    const QString appName = QCoreApplication::applicationName();
    // The default folder depends on the application's name, so this process borrows the program's
    // name for the one call and then takes its own back for the tests that follow.
    QCoreApplication::setApplicationName("vudi");
    const QString folder = animation::RecoveryStore::defaultFolder();
    QCoreApplication::setApplicationName(appName);
    // Compared as canonical paths, because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(folder).canonicalPath(), QDir(copiesFolder()).canonicalPath());
    auto dialogs = std::make_shared<testing_support::ScriptedDialogs>();
    // One scripted answer for the one question expected. The count of questions below shows that
    // it was really asked.
    dialogs->restoreAnswers = {animation::RestoreAnswer::Restore};
    animation::VudiSetup setup;
    setup.dialogs = dialogs;
    setup.recoveryFolder = folder;
    testing_support::VudiOnVirtualLine third(setup);
    third.runUntil(10 * platform::kMillisecond);
    ASSERT_EQ(dialogs->questions.size(), 1);
    EXPECT_EQ(third.window->state().snapshot(), imported);
    // Restored frames are still in no file of the user's, so the document has to count as
    // modified.
    EXPECT_TRUE(third.window->document().modified());
}

// SIGTERM would by default end a process as a crash. A normal exit with status 0 shows that Vudi
// handles the signal and leaves in an orderly way, without waiting for an answer about the unsaved
// frames.
TEST_F(VudiProgram, ASignalEndsVudiAtOnceAndKeepsTheUnsavedFrames) {
    QProcess p;
    p.setProcessEnvironment(environmentIn(dir, true));
    p.start(VUDI_PROGRAM, {"--port", "sim", path("dots.png")});
    ASSERT_TRUE(p.waitForStarted());
    // Waits for the copy first, so that the picture has been imported and there are unsaved frames
    // when the signal comes.
    ASSERT_TRUE(waitFor([&] { return !copies().isEmpty() || p.state() == QProcess::NotRunning; }));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    ASSERT_EQ(copies().size(), 1);
    EXPECT_FALSE(QFile::exists(QDir(copiesFolder()).filePath(copies()[0]) + ".lock")) << "an orderly end lets go";
}
