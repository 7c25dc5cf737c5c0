#include "sim/level_hardware.h"

#include <QGuiApplication>
#include <QScreen>

#include "sim/level_view.h"

namespace sim {
namespace {

class LevelWindow final : public QWidget {
public:
    explicit LevelWindow(platform::SimulatedPort& port) : meter_(kLevelMeterBaud) {
        port.attach(&meter_);
        auto* view = new LevelView(
            meter_, [&port] { return port.clock().now(); },
            [this, &port] {
                port.poll();
                meter_.advanceTo(port.clock().now());
            },
            this);
        setFixedSize(view->size());
        setWindowTitle(view->windowTitle());
        // At the right edge of the screen, clear of the program's own window.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect free = screen->availableGeometry();
            move(free.right() - width() - 20, free.top() + 20);
        }
    }

private:
    LevelMeter meter_;
};

}  // namespace

std::unique_ptr<QWidget> attachSimulatedLevelMeter(platform::SimulatedPort& port) {
    return std::make_unique<LevelWindow>(port);
}

}  // namespace sim
