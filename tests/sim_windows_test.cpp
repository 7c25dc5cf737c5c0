// The windows of the simulated hardware: what they draw and say, where they
// open, and how a closed one comes back.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include "panel_bench.h"
#include "qt_test_app.h"
#include "sim/companion_window.h"
#include "sim/level_view.h"
#include "sim/panel_hardware.h"
#include "sim/panel_view.h"

using platform::Nanos;

namespace {

// Entry c is column c and bit r its row r, as the test below reads them. Keep every entry nonzero:
// a column with no lamp to light would leave all true and any false there, and fail the check for
// partly lit columns.
constexpr std::uint8_t kPicture[7] = {0x7F, 0x41, 0x22, 0x14, 0x08, 0x55, 0x2A};

}  // namespace

TEST(SimulatedPanelWindow, DrawsTheWholePictureWhileTheScanRunsAndOneColumnOnceItPauses) {
    // Qt needs its application object before the first widget, and attachSimulatedPanel makes one.
    testing_support::qtTestApp();
    testing_support::VirtualLine line;
    auto window = sim::attachSimulatedPanel(line.port);
    panel::PanelLink link(line.port, line.pump);
    link.open();
    panel::ScanLoop scan(link, nullptr);
    scan.start(std::make_unique<panel::FunctionContent>(
        [](int c) { return panel::decodeColumn(kPicture[c]); }, false));
    auto* view = window->findChild<sim::PanelView*>();
    ASSERT_NE(view, nullptr);
    // Reads the picture back from the pixels: redraws the view, grabs it and samples the centre of
    // each lamp for the exact lit colour. Returns the columns whose wanted lamps are all lit, in
    // ascending order.
    auto litColumns = [&] {
        view->refresh();
        const QImage shot = view->grab().toImage();
        std::vector<int> columns;
        for (int c = 0; c < 7; ++c) {
            bool all = true, any = false;
            for (int r = 0; r < 7; ++r) {
                const bool lit = shot.pixelColor(view->ledRect(c, r).center()) == sim::PanelView::litColor();
                EXPECT_TRUE(!lit || (kPicture[c] >> r) & 1) << "a lamp the picture leaves dark";
                // Rows the picture leaves dark do not count here; the check above covers them. If
                // all and any differ, some of the column's lamps are lit and others are not.
                if ((kPicture[c] >> r) & 1) all = all && lit, any = any || lit;
            }
            EXPECT_EQ(all, any) << "column " << c << " lit in part";
            if (all) columns.push_back(c);
        }
        return columns;
    };
    EXPECT_TRUE(litColumns().empty()) << "nothing sent yet";
    // 73 columns are ten full passes and then columns 0, 1 and 2, so the scan stops with column 2
    // latched. The last check depends on that remainder of 3.
    for (int i = 0; i < 7 * 10 + 3; ++i) scan.runColumn();
    EXPECT_EQ(litColumns(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // Time passes on the line's clock with no further column sent, so the columns lit earlier fade
    // from the view and the held one remains.
    line.pump.clock().waitUntil(line.pump.clock().now() + 100 * platform::kMillisecond);
    EXPECT_EQ(litColumns(), std::vector<int>{2}) << "the column latched last, held";
}

TEST(SimulatedPanelWindow, SaysHowManyFullPicturesTheLineCarriesAndWhatABadTransferIs) {
    struct Case {
        const char* name;
        // The second value is the current picture rate and the third the most the line allows:
        // 116.6 of 117.55 is 99.2 %, shown as 117 pictures and 99 %. The rate is 0 in both the
        // first and the last row; the fourth value, 0 or 700, tells "nothing sent" from "paused".
        sim::PanelReadout readout;
        const char* rate;
    } cases[] = {
        {"nothing sent", {{}, 0, 117.55, 0, 0}, "Nothing sent to the panel yet"},
        {"a full-speed scan", {{}, 116.6, 117.55, 700, 0}, "117 full pictures a second (99 % of what the line allows)"},
        {"a slow scan", {{}, 58.8, 117.55, 700, 0}, "59 full pictures a second (50 % of what the line allows)"},
        {"paused", {{}, 0, 117.55, 700, 3}, "No full pictures now (the scan has paused or stopped)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sim::PanelView::rateText(c.readout), c.rate);
        EXPECT_EQ(sim::PanelView::badText(c.readout),
                  QString("bad transfers: %1 (wrong bit count or column select)").arg(c.readout.badTransfers));
    }
}

TEST(SimulatedLevelMeterWindow, NamesTheByteAndItsTapPosition) {
    struct Case {
        const char* name;
        // Tap position n has its n low bits clear and the bits above them set: 0xF8 ends in three
        // zeros, so it is position 3. 0xAA breaks that pattern and has no position.
        std::uint8_t bits;
        bool idle;
        const char* text;
    } cases[] = {
        {"position 0", 0xFF, false, "Byte 0xFF = 1111 1111 (tap position 0)"},
        {"position 3", 0xF8, false, "Byte 0xF8 = 1111 1000 (tap position 3)"},
        {"position 8", 0x00, false, "Byte 0x00 = 0000 0000 (tap position 8)"},
        {"another byte", 0xAA, false, "Byte 0xAA = 1010 1010 (not a tap position)"},
        {"the line gone idle", 0xF0, true, "TXD idle now; the last byte 0xF0 = 1111 0000 (tap position 4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::LevelReadout r;
        r.frameTime = 1'041'667;
        r.frames = 100;
        r.lastBits = c.bits;
        r.lastFrameEnd = 50 * platform::kMillisecond;
        // One frame time after the last frame the line still counts as busy, ten frame times after
        // it as idle; the limit lies somewhere between.
        r.now = *r.lastFrameEnd + (c.idle ? 10 : 1) * r.frameTime;
        EXPECT_EQ(sim::LevelView::byteText(r), c.text);
    }
    EXPECT_EQ(sim::LevelView::byteText(sim::LevelReadout{}), "No byte on TXD yet");
}

namespace {

struct ProgramAndDevice {
    explicit ProgramAndDevice(QPoint at) {
        program.setWindowTitle("Lumatick");
        program.setGeometry(QRect(at, QSize(260, 180)));
        device.setWindowTitle("simulated panel");
        device.resize(240, 300);
    }
    QRect screen() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // Members are initialised in the order they are declared, so this must stay above the two
    // widgets; the comma expression runs qtTestApp for its effect and stores true.
    bool app = (testing_support::qtTestApp(), true);  // before the first widget
    QWidget program;
    QWidget device;
};

}  // namespace

TEST(DeviceWindow, OpensBesideItsProgramsWindowNeverOverIt) {
    struct Case {
        const char* name;
        bool programShownFirst;
        bool rightOfIt;
        QPoint at;
    } cases[] = {
        {"room on the right", true, true, {40, 60}},
        {"room on the right, the program's window not yet exposed", false, true, {40, 60}},
        {"at the right edge of the screen", true, false, {-1, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramAndDevice w(c.at);
        // A negative x marks the row for the screen's edge. The program's window is 260 wide and
        // starts 270 left of the edge, which leaves about 10 pixels, too few for the 240 of the
        // device window, so that one has to open on the left.
        if (c.at.x() < 0) w.program.move(w.screen().right() - 270, c.at.y());
        w.program.show();
        if (c.programShownFirst) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.program));
        }
        sim::showBeside(w.device, w.program);
        // With the program's window exposed, showBeside shows the device window before it returns;
        // otherwise it puts that off, and the wait below runs the event loop until it happens.
        EXPECT_EQ(w.device.isVisible(), c.programShownFirst) << "shown only once the program's window has its place";
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.device.isVisible(); }, 1000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.device));
        EXPECT_EQ(w.device.windowTitle(), QString::fromUtf8("Lumatick — simulated panel"));
        const QRect program = w.program.frameGeometry(), device = w.device.frameGeometry();
        EXPECT_FALSE(device.intersects(program)) << "over the program's window";
        EXPECT_TRUE(w.screen().contains(device));
        // False here means on the left, since the check above has ruled out an overlap.
        EXPECT_EQ(device.left() > program.right(), c.rightOfIt);
        EXPECT_EQ(device.top(), program.top()) << "side by side";
    }
}

TEST(DeviceWindow, AClosedDeviceWindowComesBackFromTheProgramsWindow) {
    ProgramAndDevice w({40, 60});
    w.program.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.program));
    sim::showBeside(w.device, w.program);
    ASSERT_TRUE(w.device.isVisible());

    // From the context menu of the program's window: its only entry.
    EXPECT_EQ(w.program.contextMenuPolicy(), Qt::ActionsContextMenu);
    // Fatal on a mismatch, because front() on an empty list is undefined.
    ASSERT_EQ(w.program.actions().size(), 1);
    QAction* again = w.program.actions().front();
    EXPECT_EQ(again->text(), "Show the simulated panel");
    EXPECT_EQ(again->shortcut(), sim::showDeviceWindowKeys());
    w.device.close();
    EXPECT_FALSE(w.device.isVisible());
    again->trigger();
    EXPECT_TRUE(w.device.isVisible());
    EXPECT_FALSE(w.device.frameGeometry().intersects(w.program.frameGeometry()));

    // From the keyboard, in the program's window.
    w.device.close();
    w.program.activateWindow();
    // A shortcut of the window fires only while that window is active, so the keys must wait for
    // the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.program));
    QTest::keySequence(&w.program, sim::showDeviceWindowKeys());
    EXPECT_TRUE(w.device.isVisible());
}
