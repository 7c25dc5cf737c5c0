#pragma once
// Vudi's window on a virtual line with the simulated panel hanging on it:
// clicks are scripted on the virtual clock, and what the panel latched is
// what a user would have seen on the hardware.

#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <vector>

#include "animation/vudi_window.h"
#include "program_on_line.h"

namespace testing_support {

class VudiOnVirtualLine : public PanelProgramOnLine {
public:
    static constexpr Nanos ms = platform::kMillisecond;

    explicit VudiOnVirtualLine(animation::VudiSetup setup = {}) {
        window = std::make_unique<animation::VudiWindow>(line.port, line.pump, twips, std::move(setup));
    }
    platform::ProgramWindow& program() override { return *window; }

    const animation::VudiWindow::Controls& ui() const { return window->controls(); }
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
    std::unique_ptr<animation::VudiWindow> window;
};

}  // namespace testing_support
