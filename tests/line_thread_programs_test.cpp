// The three programs as the shell runs them: the window on the test's thread,
// the line loop on a line thread of its own, the simulated line on the real
// clock. What the virtual-clock tests check exactly is checked here for
// what only two threads can get wrong: commands taking effect at the end of
// the transfer in progress, a dialog holding the line, the close stopping
// everything at once, a lost device told once, the lamps following the scan.
// Nothing here measures time; every wait is for a condition on the line,
// bounded generously. These run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <bit>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "animation/vudi_window.h"
#include "app/port_factory.h"
#include "levels/level_table.h"
#include "levels/tapstep_window.h"
#include "line_recorder.h"
#include "platform/loop/line_thread.h"
#include "platform/qt/qt_event_pump.h"
#include "qt_test_app.h"
#include "sim/level_meter.h"
#include "sim/panel_device.h"
#include "sim/simulated_port.h"
#include "ticker/ticker_window.h"

namespace {

using namespace std::chrono_literals;
using platform::Nanos;

// A program window on a line thread, with what hangs on its simulated line.
template <class Window>
struct OnLineThread {
    OnLineThread() {
        testing_support::qtTestApp();
        port.shareBetweenThreads();
    }
    ~OnLineThread() { end(); }

    template <class... Args>
    void load(Args&&... args) {
        window = std::make_unique<Window>(port, platform::LoopSite(line, windowPump), std::forward<Args>(args)...);
        line.start(
            [this] {
                platform::runLoopTurn(line.pump(), *window, [this](const std::string& m) {
                    std::lock_guard lock(mutex);
                    reports.push_back(m);
                });
            },
            [this] { return window->finished(); });
    }
    // Closes the window (once) and waits for the line thread to end.
    void end() {
        if (!window) return;
        window->close();
        line.join();
    }

    // Runs the window's event loop until `done` holds; false after a long while.
    template <class F>
    bool until(F done) {
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(200us);
        }
        return true;
    }
    // Runs the window's event loop for a while (nothing is asserted about how long).
    void spin(std::chrono::milliseconds d) {
        const auto limit = std::chrono::steady_clock::now() + d;
        while (std::chrono::steady_clock::now() < limit) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(200us);
        }
    }
    // Looks at the line's devices with the line held still.
    template <class F>
    auto look(F f) {
        decltype(f()) out{};
        port.inspect([&] { out = f(); });
        return out;
    }
    std::vector<std::string> reported() {
        std::lock_guard lock(mutex);
        return reports;
    }

    platform::SteadyClock clock;
    sim::SimulatedPort port{clock};
    testing_support::LineRecorder recorder;
    platform::LineThread line{clock};
    platform::QtEventPump windowPump;
    std::unique_ptr<Window> window;
    std::mutex mutex;
    std::vector<std::string> reports;
};

struct PanelOnLineThread {
    template <class Window>
    static void attach(OnLineThread<Window>& t, PanelOnLineThread& p) {
        t.port.attach(&t.recorder);
        t.port.attach(&p.device);
        p.device.onLatch = [&p](const sim::PanelDevice::Latch& l) { p.latches.push_back(l); };
    }
    sim::PanelDevice device;
    std::vector<sim::PanelDevice::Latch> latches;  // under the port's lock
};

// Answers on the window's thread; while it is "open" the test may look at the line.
struct HeldPrompt final : ticker::TextPrompt {
    QString ask(QWidget*, const QString&, const QString&) override {
        if (whileOpen) whileOpen();
        return answer;
    }
    QString answer;
    std::function<void()> whileOpen;
};

struct Lumatick {
    // The device first: it must outlive the window, whose close reaches it.
    PanelOnLineThread panel;
    OnLineThread<ticker::TickerWindow> t;
    HeldPrompt* prompt = nullptr;

    Lumatick() {
        PanelOnLineThread::attach(t, panel);
        auto p = std::make_unique<HeldPrompt>();
        prompt = p.get();
        t.load(std::unique_ptr<ticker::TextPrompt>(std::move(p)));
    }
    std::uint64_t transfers() {
        return t.look([&] { return panel.device.transfers(); });
    }
    std::size_t latchCount() {
        return t.look([&] { return panel.latches.size(); });
    }
};

std::uint8_t glyphRows(const ticker::TickerWindow& w, int code, int column) {
    return static_cast<std::uint8_t>(w.glyphTable()(code, column));
}

}  // namespace

TEST(ProgramsOnLineThread, LumatickShowsASymbolAndItsLampsFollowThePanel) {
    Lumatick l;
    l.prompt->answer = "ж";
    l.t.window->command1()->click();
    ASSERT_TRUE(l.t.until([&] { return l.transfers() > 50; }));
    ticker::TickerWindow& w = *l.t.window;
    for (int c = 0; c < 7; ++c) EXPECT_EQ(l.t.look([&] { return l.panel.device.rows(c); }), glyphRows(w, 198, c)) << c;
    // The window repaints from the scan's picture at its own pace; standing
    // still, the lamps come to show what the panel shows.
    ASSERT_TRUE(l.t.until([&] {
        for (int c = 0; c < 7; ++c)
            for (int r = 0; r < 7; ++r)
                if (w.mirror().isLit(7 * c + r) != bool((glyphRows(w, 198, c) >> r) & 1)) return false;
        return true;
    }));
    EXPECT_EQ(l.t.look([&] { return l.panel.device.badTransfers(); }), 0u);
}

TEST(ProgramsOnLineThread, LumatickDialogHoldsTheLineAndTheNewTextStartsAtColumnZero) {
    Lumatick l;
    l.prompt->answer = "A";
    l.t.window->command1()->click();
    ASSERT_TRUE(l.t.until([&] { return l.transfers() > 50; }));

    // While the dialog is open nothing more is latched: the transfer in
    // progress waits at its drain, DTR still asserted, until the entry is in.
    std::uint64_t atOpen = 0, later = 0;
    std::size_t latchesAtOpen = 0;
    l.prompt->answer = "Ж";
    l.prompt->whileOpen = [&] {
        l.t.spin(10ms);  // the line takes the hold at the end of the transfer in progress
        atOpen = l.transfers();
        latchesAtOpen = l.latchCount();
        l.t.spin(30ms);
        later = l.transfers();
    };
    l.t.window->command1()->click();
    EXPECT_EQ(later, atOpen) << "a transfer while the dialog was open";

    ASSERT_TRUE(l.t.until([&] { return l.latchCount() > latchesAtOpen + 20; }));
    const auto latches = l.t.look([&] { return l.panel.latches; });
    // The held transfer latches on release; the next one is column 0 of the new symbol.
    ASSERT_GT(latches.size(), latchesAtOpen + 2);
    EXPECT_EQ(latches[latchesAtOpen + 1].column, 0);
    const ticker::TickerWindow& w = *l.t.window;
    for (std::size_t i = latchesAtOpen + 1; i < latches.size(); ++i)
        ASSERT_EQ(latches[i].rows, glyphRows(w, 198, latches[i].column)) << "latch " << i;
}

TEST(ProgramsOnLineThread, LumatickScrollsOnTheLineClockWithoutBadTransfers) {
    Lumatick l;
    l.prompt->answer = "ab";
    l.t.window->command3()->click();
    // The scroll step ticks on the line's side: the offset moves while the
    // window merely turns its event loop.
    ASSERT_TRUE(l.t.until([&] {
        std::int64_t offset = 0;
        l.t.line.call([&] { offset = l.t.window->state().scrollOffset(); });
        return offset >= 3;
    }));
    EXPECT_EQ(l.t.look([&] { return l.panel.device.badTransfers(); }), 0u);
}

TEST(ProgramsOnLineThread, LumatickFedFasterThanThePanelKeepsOneTextWaitingAndShowsTheNewest) {
    // A feed handing over texts of 10 KB as fast as the window can build
    // them: the line has at most one waiting however many came, and ends on
    // the newest; the texts it replaced are freed on the window's side.
    Lumatick l;
    l.prompt->answer = "go";
    l.t.window->command3()->click();
    ASSERT_TRUE(l.t.until([&] { return l.transfers() > 5; }));
    constexpr int kTexts = 300;
    std::size_t mostWaiting = 0;
    for (int k = 0; k < kTexts; ++k) {
        l.t.window->stringEntered(QString(10'000, k + 1 == kTexts ? QChar('Z') : QChar('A' + k % 25)));
        mostWaiting = std::max(mostWaiting, l.t.line.waiting());
        if (k % 50 == 0) QCoreApplication::processEvents();  // the window frees what the line let go of
    }
    EXPECT_LE(mostWaiting, 1u);
    const QString newest = " " + QString(10'000, 'Z') + "  ";
    ASSERT_TRUE(l.t.until([&] {
        QString shown;
        l.t.line.call([&] { shown = l.t.window->state().tickerText(); });
        return shown == newest;
    }));
    const std::uint64_t before = l.transfers();
    ASSERT_TRUE(l.t.until([&] { return l.transfers() > before + 20; })) << "the scan goes on";
    EXPECT_EQ(l.t.look([&] { return l.panel.device.badTransfers(); }), 0u);
}

TEST(ProgramsOnLineThread, LumatickNotificationsFasterThanTheLineTakesThemAreBounded) {
    // A broker pouring notifications while the line is busy elsewhere (held
    // here inside a command of its own): as many as the notice queue keeps
    // are handed over, the rest refused at once (the network says so); once
    // the line takes them, they wait in the queue, and new ones go again.
    Lumatick l;
    l.prompt->answer = "A";
    l.t.window->command1()->click();
    ASSERT_TRUE(l.t.until([&] { return l.transfers() > 20; }));
    std::promise<void> goOn;
    std::promise<void> busy;
    l.t.line.post([&] {
        busy.set_value();
        goOn.get_future().wait();
    });
    busy.get_future().wait();
    const ticker::NoticeEntry entry{QString(1000, 'N'), 1, 0, ticker::NoticePriority::Info, false};
    int accepted = 0, refused = 0;
    for (int i = 0; i < 500; ++i) (l.t.window->notifyEntered(entry) ? accepted : refused)++;
    goOn.set_value();
    EXPECT_EQ(accepted, int(ticker::NoticeQueue::kMaxWaiting));
    EXPECT_EQ(refused, 500 - accepted);
    ASSERT_TRUE(l.t.until([&] {
        std::size_t waiting = 0;
        l.t.line.call([&] { waiting = l.t.window->state().notices().waiting(); });
        return waiting + 1 == ticker::NoticeQueue::kMaxWaiting;
    })) << "the line took them all: one shown, the rest waiting";
    EXPECT_TRUE(l.t.window->notifyEntered(entry)) << "taken by the line, they make room again";
    const std::uint64_t before = l.transfers();
    ASSERT_TRUE(l.t.until([&] { return l.transfers() > before + 20; })) << "the scan goes on";
}

TEST(ProgramsOnLineThread, ClosingEndsTheLineAtOnceAndNothingIsSentAfter) {
    Lumatick l;
    l.prompt->answer = "bye";
    l.t.window->command3()->click();
    ASSERT_TRUE(l.t.until([&] { return l.transfers() > 20; }));
    l.t.window->close();  // returns once the line's side has closed the port
    EXPECT_FALSE(l.t.port.isOpen());
    const std::size_t events = l.t.look([&] { return l.t.recorder.events.size(); });
    std::this_thread::sleep_for(20ms);
    l.t.line.join();
    EXPECT_EQ(l.t.look([&] { return l.t.recorder.events.size(); }), events) << "a line change after the close";
    EXPECT_TRUE(l.t.window->finished());
}

TEST(ProgramsOnLineThread, ClosingWhileTheDialogHoldsTheLineStartsNothing) {
    Lumatick l;
    l.prompt->whileOpen = [&] { l.t.window->close(); };
    l.prompt->answer = "late";
    l.t.window->command3()->click();
    l.t.line.join();
    EXPECT_EQ(l.transfers(), 0u);
    EXPECT_FALSE(l.t.port.isOpen());
}

TEST(ProgramsOnLineThread, ALostDeviceIsToldOnceAndTheCommandsGoOff) {
    Lumatick l;
    l.prompt->answer = "x";
    l.t.window->command1()->click();
    ASSERT_TRUE(l.t.until([&] { return l.transfers() > 10; }));
    l.t.port.unplugAt(l.t.clock.now());
    ASSERT_TRUE(l.t.until([&] { return !l.t.window->command1()->isEnabled(); }));
    l.t.spin(20ms);
    ASSERT_EQ(l.t.reported().size(), 1u);
    EXPECT_NE(l.t.reported()[0].find("unplugged"), std::string::npos) << l.t.reported()[0];
}

TEST(ProgramsOnLineThread, VudiPlaysWhileFramesAreEditedAndTheLampsFollowTheFrameStep) {
    PanelOnLineThread panel;
    OnLineThread<animation::VudiWindow> t;
    PanelOnLineThread::attach(t, panel);
    t.load(platform::Twips(96));
    animation::VudiWindow& w = *t.window;
    const auto& ui = w.controls();
    // Frames 0..2, frame f lit in row f of every column.
    for (int f = 0; f < 3; ++f) {
        if (f > 0) ui.ComndNext->click();
        for (int c = 0; c < 7; ++c) emit ui.Label1[7 * c + f]->clicked();
    }
    ui.Combo1->setCurrentIndex(0);  // "25"
    emit ui.Combo1->activated(0);
    ui.ComndPUSK->click();
    EXPECT_EQ(ui.ComndPUSK->text(), QString::fromUtf8("Стоп"));
    // The panel plays 0, 1, 2 on the line's clock; the frame number follows.
    std::set<int> onPanel, onLabel;
    ASSERT_TRUE(t.until([&] {
        const std::uint8_t rows = t.look([&] { return panel.device.rows(3); });
        if (rows) onPanel.insert(std::countr_zero(rows));
        onLabel.insert(ui.Label2->text().toInt());
        return onPanel.size() == 3 && onLabel.size() == 3;
    }));
    // Edits from the window's side while the line plays: cell 48 of frame 2.
    emit ui.Label1[48]->clicked();
    ASSERT_TRUE(t.until([&] { return t.look([&] { return panel.device.rows(6); }) == 0x44; }));
    ui.ComndPUSK->click();  // stop: the panel goes back to frame 0
    ASSERT_TRUE(t.until([&] { return t.look([&] { return panel.device.rows(6); }) == 0x01; }));
    EXPECT_EQ(t.look([&] { return panel.device.badTransfers(); }), 0u);
}

TEST(ProgramsOnLineThread, TapstepTakesTheNewPositionAtTheNextByte) {
    sim::LevelMeter meter(9600);
    OnLineThread<levels::TapstepWindow> t;
    t.port.attach(&meter);
    t.load(levels::LevelOutput::kOutputQueueBytes, platform::Twips(96));
    for (int k : {3, 8, 0}) {
        t.window->Option1(k)->click();
        ASSERT_TRUE(t.until([&] {
            return t.look([&] {
                meter.advanceTo(t.clock.now());
                return meter.lastSpaceBits();
            }) == levels::LevelTable::spaceBitsFor(k);
        })) << k;
    }
    t.window->close();
    EXPECT_FALSE(t.port.isOpen());
}

TEST(ProgramsOnLineThread, TapstepThroughAdapterModelsAsTheShellOpensThem) {
    // The tty port's own code on the line thread, the model's chip UART
    // looked at from the window's.
    testing_support::qtTestApp();
    for (const char* name : {"sim:adapter=16550", "sim:adapter=cp210x", "sim:adapter=ft232r-bitbang"}) {
        SCOPED_TRACE(name);
        sim::LevelMeter meter(9600);
        platform::SteadyClock clock;
        app::OpenedPort opened = app::openPort(name, clock, [](const std::string&) {});
        opened.simulated->attach(&meter);
        platform::LineThread line(clock);
        platform::QtEventPump windowPump;
        auto window =
            std::make_unique<levels::TapstepWindow>(*opened.port, platform::LoopSite(line, windowPump),
                                                    levels::LevelOutput::kOutputQueueBytes, platform::Twips(96));
        line.start([&] { platform::runLoopTurn(line.pump(), *window, [](const std::string&) {}); },
                   [&] { return window->finished(); });
        for (int k : {5, 1}) {
            window->Option1(k)->click();
            const auto limit = std::chrono::steady_clock::now() + 20s;
            int seen = 0;
            while (seen != levels::LevelTable::spaceBitsFor(k) && std::chrono::steady_clock::now() < limit) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(200us);
                opened.simulated->inspect([&] {
                    meter.advanceTo(clock.now());
                    seen = meter.lastSpaceBits();
                });
            }
            EXPECT_EQ(seen, levels::LevelTable::spaceBitsFor(k)) << k;
        }
        window->close();
        line.join();
        // The chip's bit-bang clock jitters by design: a receiver's stop-bit
        // check means nothing there, only on the UARTs.
        if (std::string(name) != "sim:adapter=ft232r-bitbang")
            opened.simulated->inspect([&] { EXPECT_EQ(meter.framingErrors(), 0u); });
        window.reset();
        opened.simulated->detachAll();
    }
}
