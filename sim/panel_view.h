#pragma once
// A window onto the simulated panel: the 7x7 LEDs as the device latched them,
// and the full passes per second, refreshed a few dozen times a second from
// the device alone (never from the program's own state).

#include <QWidget>
#include <functional>

#include "sim/panel_device.h"

class QTimer;

namespace sim {

class PanelView final : public QWidget {
    Q_OBJECT
public:
    // `now` gives the line's time; `poll` brings the device up to it.
    PanelView(const PanelDevice& device, std::function<platform::Nanos()> now, std::function<void()> poll,
              QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const PanelDevice& device_;
    std::function<platform::Nanos()> now_;
    std::function<void()> poll_;
    QTimer* refresh_;
};

}  // namespace sim
