#pragma once
// Vudi's window: the click cells over the lamps, the frame number, the
// frame buttons, the period box and "Пуск". It holds no state of its own
// beyond the controls: the frames and frame numbers live in AnimationState.

#include <QLabel>
#include <QWidget>
#include <array>
#include <memory>

#include "animation/animation_state.h"
#include "animation/period_box.h"
#include "panel/panel_link.h"
#include "panel/panel_mirror.h"
#include "panel/scan_loop.h"
#include "platform/event_pump.h"
#include "platform/program_window.h"
#include "platform/serial_port.h"
#include "platform/twips.h"

class QPushButton;

namespace animation {

// A transparent cell over a lamp; a click on it toggles that cell.
class ClickCell final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // Without caption or border a transparent cell has nothing to draw; it
    // skips the label's painting, which every repaint of the lamps under the
    // 49 cells would otherwise run 49 times.
    void paintEvent(QPaintEvent* e) override {
        if (frameStyle() != QFrame::NoFrame || !text().isEmpty()) QLabel::paintEvent(e);
    }

private:
    bool pressed_ = false;
};

class VudiWindow final : public platform::ProgramWindow {
    Q_OBJECT
public:
    static constexpr int kInitialPeriodMs = 100;

    // Builds the window and loads it, which opens the port. Throws PortError.
    VudiWindow(platform::SerialPort& port, platform::EventPump& pump,
               const platform::Twips& twips = platform::Twips::forScreen());
    ~VudiWindow() override;

    // The scan runs from the first "Пуск" until the end (or until the port is lost).
    bool busy() const override { return scan_.running(); }
    void step() override;
    std::string portLost(const platform::PortError& error) override;

    // The handlers, one per control and event.
    void Label1_Click(int k);
    void ComndNext_Click();
    void ComndPrev_Click();
    void ComndNowNext_Click();
    void ComndPUSK_Click();
    void Timer1_Timer();
    void Combo1_Click(int index);

    struct Controls {
        std::array<ClickCell*, panel::kCells> Label1{};
        std::array<QLabel*, 2> Label3{};
        QLabel* Label2 = nullptr;
        QPushButton* ComndPrev = nullptr;
        QPushButton* ComndNext = nullptr;
        QPushButton* ComndNowNext = nullptr;
        QPushButton* ComndPUSK = nullptr;
        PeriodBox* Combo1 = nullptr;
        panel::PanelMirror* Shape1 = nullptr;
    };
    const Controls& controls() const { return c_; }
    platform::Timer& timer1() { return *timer1_; }
    AnimationState& state() { return state_; }
    // The port failed during the scan; the panel is no longer driven.
    bool hasLostPort() const { return portLost_; }

private:
    void end() override;
    void buildControls();
    void load();
    void redraw(int f);
    void showFrameNumber(int f);
    void showEditFrame();

    platform::Twips twips_;
    AnimationState state_;
    panel::PanelLink link_;
    Controls c_;
    // The scan never paints: the lamps follow the frame step, not the panel.
    panel::ScanLoop scan_{link_, nullptr};
    std::unique_ptr<platform::Timer> timer1_;
    bool portLost_ = false;
};

}  // namespace animation
