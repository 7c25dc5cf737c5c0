#pragma once
// Vudi's window on a virtual line with the simulated panel hanging on it:
// clicks are scripted on the virtual clock, and what the panel latched is
// what a user would have seen on the hardware.

#include <QAbstractItemView>
#include <QApplication>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>
#include "qt_test_app.h"

#include "animation/vudi_window.h"
#include "line_recorder.h"
#include "platform/program_loop.h"
#include "sim/panel_device.h"

namespace testing_support {

inline QApplication& vudiApp() { return qtTestApp(); }

struct VudiOnVirtualLine {
    using Nanos = platform::Nanos;
    static constexpr Nanos ms = platform::kMillisecond;

    explicit VudiOnVirtualLine(animation::VudiSetup setup = {}) {
        vudiApp();
        line.port.attach(&device);
        device.onLatch = [this](const sim::PanelDevice::Latch& l) { latches.push_back(l); };
        window = std::make_unique<animation::VudiWindow>(line.port, line.pump, twips, std::move(setup));
    }

    const animation::VudiWindow::Controls& ui() const { return window->controls(); }
    void run(Nanos until) {
        platform::runProgramUntil(line.pump, *window, until,
                                  [this](const std::string& m) { portLostReports.push_back(m); });
    }
    void at(Nanos t, std::function<void()> action) { line.pump.at(t, std::move(action)); }

    // Focus moves (and a focus-out reaches the period box) only in the active window.
    void activate() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    void clickCell(int k) { QTest::mouseClick(ui().Label1[k], Qt::LeftButton); }
    // A user picking an item: open the list, move to the item, press Enter.
    void choosePeriod(const QString& item) {
        QComboBox* combo = ui().Combo1;
        combo->showPopup();
        combo->view()->setCurrentIndex(combo->model()->index(combo->findText(item), 0));
        QTest::keyClick(combo->view(), Qt::Key_Return);
    }

    // Frame f gets the pattern f + 1 in every column, so that every latch
    // names its frame. Drawn with clicks; leaves editFrame at n - 1.
    void drawFrames(int n) {
        for (int f = 0; f < n; ++f) {
            if (f > 0) click(ui().ComndNext);
            for (int c = 0; c < 7; ++c)
                for (int r = 0; r < 7; ++r)
                    if (((f + 1) >> r) & 1) clickCell(7 * c + r);
        }
    }
    static int frameOfRows(std::uint8_t rows) { return int(rows) - 1; }

    // The frame the lamps show, among the first `n`; -1 when none matches.
    int frameOnLamps(int n = 20) const {
        for (int f = 0; f < n; ++f) {
            bool same = true;
            for (int k = 0; k < panel::kCells; ++k) same = same && ui().Shape1->isLit(k) == window->state().frame(f)[k];
            if (same) return f;
        }
        return -1;
    }

    // Runs of latches showing one frame: what the panel showed, and from when.
    struct Shown {
        int frame;
        Nanos from;
    };
    std::vector<Shown> panelFrames(Nanos since = 0) const {
        std::vector<Shown> out;
        for (const auto& l : latches) {
            if (l.time < since) continue;
            const int f = frameOfRows(l.rows);
            if (out.empty() || out.back().frame != f) out.push_back({f, l.time});
        }
        return out;
    }

    platform::Twips twips{96.0};
    VirtualLine line;
    sim::PanelDevice device;
    std::vector<sim::PanelDevice::Latch> latches;
    std::vector<std::string> portLostReports;  // what the loop reported of a lost port
    std::unique_ptr<animation::VudiWindow> window;
};

}  // namespace testing_support
