// Playback on the virtual clock: what the panel latched, frame by frame, and
// what the lamps and the frame number showed meanwhile.

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "animation/animation_file.h"

#include "animation/vudi_start.h"
#include "animation_fixture.h"
#include "animation_scripted_dialogs.h"

using platform::Nanos;
using testing_support::VudiOnVirtualLine;

namespace {

constexpr Nanos ms = platform::kMillisecond;
// A tick is handled in the drain of the transfer under way, and the next
// column carries the new frame: the panel follows within two column times.
constexpr Nanos kFollow = 3 * ms;

// The panel showed `frames` in this order, the i-th from starts[i] on.
void expectPanel(const VudiOnVirtualLine& v, Nanos since, const std::vector<int>& frames,
                 const std::vector<Nanos>& starts) {
    const auto shown = v.panelFrames(since);
    ASSERT_GE(shown.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame shown #" + std::to_string(i));
        EXPECT_EQ(shown[i].frame, frames[i]);
        EXPECT_GE(shown[i].from, starts[i]);
        EXPECT_LE(shown[i].from, starts[i] + kFollow);
    }
}

}  // namespace

TEST(AnimationPlayback, PanelShowsEachFrameForOnePeriodAndTheLampsFollowOnePeriodLater) {
    for (int period : {25, 100, 400}) {
        SCOPED_TRACE("period " + std::to_string(period));
        VudiOnVirtualLine v;
        v.drawFrames(3);  // editFrame 2, lamps and frame number show frame 2
        if (period != 100) v.choosePeriod(QString::number(period));
        const Nanos t0 = 10 * ms, P = period * ms;
        v.at(t0, [&] { v.click(v.ui().ComndPUSK); });
        struct Seen {
            int lamps;
            QString number;
        };
        std::vector<Seen> seen;
        for (int i = 0; i < 9; ++i)
            v.at(t0 + i * P + P / 2, [&] { seen.push_back({v.frameOnLamps(), v.ui().Label2->text()}); });
        v.runUntil(t0 + 9 * P + P / 2 + ms);

        std::vector<int> frames;
        std::vector<Nanos> starts;
        for (int i = 0; i < 9; ++i) frames.push_back(i % 3), starts.push_back(t0 + i * P);
        expectPanel(v, 0, frames, starts);

        ASSERT_EQ(seen.size(), 9u);
        EXPECT_EQ(seen[0].lamps, 2) << "during the first period the lamps keep what the editor drew";
        EXPECT_EQ(seen[0].number, "2");
        for (int i = 1; i < 9; ++i) {
            SCOPED_TRACE("period #" + std::to_string(i));
            EXPECT_EQ(seen[i].lamps, (i - 1) % 3);
            EXPECT_EQ(seen[i].number, QString::number((i - 1) % 3));
        }
        EXPECT_EQ(v.ui().ComndPUSK->text(), "Стоп");
        EXPECT_EQ(v.device.badTransfers(), 0u);
    }
}

TEST(AnimationPlayback, PlayFromTheStartIsAPressOfPusk) {
    VudiOnVirtualLine v;
    v.drawFrames(3);
    const Nanos t0 = 10 * ms, P = animation::VudiWindow::kInitialPeriodMs * ms;
    v.at(t0, [&] { animation::startVudi(*v.window, true); });
    v.runUntil(t0 + 6 * P + P / 2);
    expectPanel(v, 0, {0, 1, 2, 0, 1, 2}, {t0, t0 + P, t0 + 2 * P, t0 + 3 * P, t0 + 4 * P, t0 + 5 * P});
    EXPECT_EQ(v.ui().ComndPUSK->text(), "Стоп");
    EXPECT_TRUE(v.window->timer1().isActive());

    VudiOnVirtualLine waiting;
    animation::startVudi(*waiting.window, false);
    waiting.runUntil(t0 + P);
    EXPECT_TRUE(waiting.latches.empty()) << "without --play nothing is sent until the press";
    EXPECT_EQ(waiting.ui().ComndPUSK->text(), "Пуск");
}

TEST(AnimationPlayback, MovingEditFrameDuringPlaybackMovesTheLoopEndAtOnce) {
    struct Case {
        const char* name;
        int backBeforeStart;  // "<" presses before "Пуск" (5 frames drawn)
        double pressAt;       // in periods after "Пуск"
        const char* command;
        int presses;
        std::vector<int> panel;
    } cases[] = {
        // playFrame is 3 when editFrame drops to 1: frame 3 is still shown once.
        {"end moved below playFrame", 0, 3.5, "<", 3, {0, 1, 2, 3, 0, 1, 0, 1}},
        {"end moved on", 3, 1.5, ">", 1, {0, 1, 2, 0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VudiOnVirtualLine v;
        v.drawFrames(5);
        for (int i = 0; i < c.backBeforeStart; ++i) v.click(v.ui().ComndPrev);
        v.choosePeriod("25");
        const Nanos t0 = 5 * ms, P = 25 * ms;
        v.at(t0, [&] { v.click(v.ui().ComndPUSK); });
        v.at(t0 + Nanos(c.pressAt * double(P)), [&] {
            QPushButton* b = std::string(c.command) == "<" ? v.ui().ComndPrev : v.ui().ComndNext;
            for (int i = 0; i < c.presses; ++i) v.click(b);
        });
        v.runUntil(t0 + Nanos(c.panel.size()) * P + P / 2);
        std::vector<Nanos> starts;
        for (size_t i = 0; i < c.panel.size(); ++i) starts.push_back(t0 + Nanos(i) * P);
        expectPanel(v, 0, c.panel, starts);
    }
}

TEST(AnimationPlayback, StopLeavesFrameZeroOnThePanelAndStartRestartsAtZero) {
    VudiOnVirtualLine v;
    v.drawFrames(3);
    v.choosePeriod("25");
    const Nanos P = 25 * ms, t0 = 0;
    v.at(t0, [&] { v.click(v.ui().ComndPUSK); });
    // The later presses land inside a drain, a little after their time: the
    // timer's period counts from the moment the press is handled.
    Nanos stopped = 0, restarted = 0;
    v.at(5 * P / 2, [&] {
        stopped = v.now();
        v.click(v.ui().ComndPUSK);
    });
    int lampsAfterStop = -2;
    QString numberAfterStop, captionAfterStop;
    bool timerAfterStop = true;
    v.at(135 * ms, [&] {
        lampsAfterStop = v.frameOnLamps();
        numberAfterStop = v.ui().Label2->text();
        captionAfterStop = v.ui().ComndPUSK->text();
        timerAfterStop = v.window->timer1().isActive();
    });
    v.at(140 * ms, [&] {
        restarted = v.now();
        v.click(v.ui().ComndPUSK);
    });
    v.runUntil(140 * ms + 3 * P + P / 2);

    // Panel: 0, 1, 2 until the stop, frame 0 from the stop through the first
    // period of the new start, then 1, 2.
    expectPanel(v, 0, {0, 1, 2, 0, 1, 2}, {t0, t0 + P, t0 + 2 * P, stopped, restarted + P, restarted + 2 * P});
    EXPECT_EQ(captionAfterStop, "Пуск");
    EXPECT_FALSE(timerAfterStop);
    EXPECT_EQ(lampsAfterStop, 1) << "the lamps keep the last frame the frame step showed";
    EXPECT_EQ(numberAfterStop, "1");
    EXPECT_TRUE(v.window->busy()) << "the scan runs on while playback is stopped";
}

TEST(AnimationPlayback, AnEditWhileStoppedReachesThePanelWithTheNextPass) {
    VudiOnVirtualLine v;
    v.at(0, [&] { v.click(v.ui().ComndPUSK); });
    v.at(30 * ms, [&] { v.click(v.ui().ComndPUSK); });
    v.at(50 * ms, [&] { v.clickCell(7 * 3 + 4); });  // column 3, row 4 of frame 0
    v.runUntil(70 * ms);
    EXPECT_EQ(v.device.rows(3), 1u << 4);
    Nanos firstLit = -1;
    for (const auto& l : v.latches)
        if (l.column == 3 && l.rows == (1u << 4) && firstLit < 0) firstLit = l.time;
    EXPECT_GE(firstLit, 50 * ms);
    EXPECT_LE(firstLit, 50 * ms + 7 * 1300'000) << "within one pass";
}

TEST(AnimationPlayback, ChoosingFourHundredWhilePlayingGivesFourHundredMillisecondFrames) {
    VudiOnVirtualLine v;
    v.drawFrames(3);
    const Nanos t0 = 0, tChoose = 150 * ms;
    v.at(t0, [&] { v.click(v.ui().ComndPUSK); });
    v.at(tChoose, [&] { v.choosePeriod("400"); });
    v.runUntil(tChoose + 1700 * ms);
    // The running timer starts its new period from the choice.
    expectPanel(v, 0, {0, 1, 2, 0, 1},
                {t0, t0 + 100 * ms, tChoose + 400 * ms, tChoose + 800 * ms, tChoose + 1200 * ms});
    EXPECT_EQ(v.window->timer1().interval(), 400);
}

TEST(AnimationPlayback, TypingAPeriodWhilePlayingChangesNothing) {
    VudiOnVirtualLine v;
    v.drawFrames(3);
    v.at(0, [&] { v.click(v.ui().ComndPUSK); });
    v.at(150 * ms, [&] {
        v.ui().Combo1->lineEdit()->clear();
        QTest::keyClicks(v.ui().Combo1, "25");
        QTest::keyClick(v.ui().Combo1, Qt::Key_Return);
    });
    v.runUntil(650 * ms);
    expectPanel(v, 0, {0, 1, 2, 0, 1, 2}, {0, 100 * ms, 200 * ms, 300 * ms, 400 * ms, 500 * ms});
}

TEST(AnimationPlayback, ALostPortIsReportedOnceAndTheEditorKeepsEveryFrame) {
    VudiOnVirtualLine v;
    v.drawFrames(3);
    const auto drawn = v.window->state().store().frame(0), drawn2 = v.window->state().store().frame(2);
    v.choosePeriod("25");
    v.unplugAt(40 * ms);
    v.at(0, [&] { v.click(v.ui().ComndPUSK); });
    // More presses after the fault: stop, start, stop, start.
    for (Nanos t : {100 * ms, 110 * ms, 120 * ms, 130 * ms}) v.at(t, [&] { v.click(v.ui().ComndPUSK); });
    QString numberLater;
    v.at(200 * ms, [&] { numberLater = v.ui().Label2->text(); });
    QString numberAfterEdit;
    bool lampAfterEdit = false;
    v.at(210 * ms, [&] {
        v.click(v.ui().ComndNext);
        v.clickCell(0);
        numberAfterEdit = v.ui().Label2->text();
        lampAfterEdit = v.ui().Shape1->isLit(0);
    });

    ASSERT_NO_THROW(v.runUntil(300 * ms));

    EXPECT_TRUE(v.window->hasLostPort());
    EXPECT_FALSE(v.window->busy());
    ASSERT_EQ(v.portLostReports.size(), 1u);
    EXPECT_NE(v.portLostReports[0].find("unplugged"), std::string::npos)
        << "the message names the reason: " << v.portLostReports[0];
    EXPECT_LT(v.latches.back().time, 41 * ms) << "nothing reaches the line after the fault";

    // Playback goes on on the lamps; the editor works; no frame was touched.
    EXPECT_EQ(v.ui().ComndPUSK->text(), "Стоп");
    EXPECT_EQ(numberLater, "1") << "restarted at 130 ms: frame 0 at 155, frame 1 at 180";
    EXPECT_EQ(v.window->state().store().frame(0), drawn);
    EXPECT_EQ(v.window->state().store().frame(2), drawn2);
    EXPECT_EQ(v.window->state().editFrame(), 3);
    EXPECT_TRUE(v.window->state().store().cell(3, 0));
    EXPECT_EQ(numberAfterEdit, "3");
    EXPECT_TRUE(lampAfterEdit);
}

// A file with durations of their own: the panel shows each frame for its
// duration, the others for the period; durations set from the context menu
// for a range of frames take effect from the next frame on.
TEST(AnimationPlayback, EachFrameIsShownForItsOwnDurationOrThePeriod) {
    QTemporaryDir dir;
    animation::Animation file;
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < panel::kCells; ++k) file.frames.setCell(f, k, ((f + 1) >> (k % 7)) & 1);
    file.editFrame = 3;
    file.periodMs = 100;
    const int durations[] = {25, 0, 400, 1000};
    for (int f = 0; f < 4; ++f) file.frames.setDurationMs(f, durations[f]);
    const QString path = dir.filePath("timed.vudi");
    ASSERT_FALSE(animation::saveAnimationFile(path, file));
    ASSERT_TRUE(animation::readAnimationFile(path).animation);

    auto dialogs = std::make_shared<testing_support::ScriptedDialogs>();
    animation::VudiSetup setup;
    setup.dialogs = dialogs;
    setup.opened = animation::openAnimationFile(path, 100);
    setup.openedPath = path;
    VudiOnVirtualLine v(setup);
    const Nanos t0 = 10 * ms;
    v.at(t0, [&] { v.click(v.ui().ComndPUSK); });
    // One loop: 25, 100 (the period), 400, 1000 ms.
    const Nanos loop = (25 + 100 + 400 + 1000) * ms;
    // In the second loop, frames 1 … 2 become 50 ms each (during frame 0's
    // 25 ms, so frame 1 is already shown for 50).
    dialogs->durationAnswers = {{1, 2, 50}};
    v.at(t0 + loop + 5 * ms, [&] { v.window->commands().duration->trigger(); });
    v.runUntil(t0 + 2 * loop + 200 * ms);

    const Nanos s1 = t0 + loop;
    expectPanel(v, 0, {0, 1, 2, 3, 0, 1, 2, 3, 0},
                {t0, t0 + 25 * ms, t0 + 125 * ms, t0 + 525 * ms, s1, s1 + 25 * ms, s1 + 75 * ms, s1 + 125 * ms,
                 s1 + 1125 * ms});
    ASSERT_EQ(dialogs->durationsOffered.size(), 1u);
    EXPECT_EQ(dialogs->durationsOffered[0].first, 3) << "the frame being edited is offered";
    EXPECT_EQ(dialogs->durationsOffered[0].ms, 1000);
    EXPECT_TRUE(v.window->document().modified());
    v.window->document().undo();
    EXPECT_EQ(v.window->state().store().durationMs(1), 0) << "one undo step";
    EXPECT_EQ(v.window->state().store().durationMs(2), 400);
}
