#include "sim/panel_hardware.h"

#include "sim/panel_view.h"

namespace sim {
namespace {

class PanelWindow final : public QWidget {
public:
    explicit PanelWindow(platform::SimulatedPort& port) {
        port.attach(&device_);
        auto* view = new PanelView(
            device_, [&port] { return port.clock().now(); }, [&port] { port.poll(); }, this);
        setFixedSize(view->size());
        setWindowTitle(view->windowTitle());
    }

private:
    PanelDevice device_;
};

}  // namespace

std::unique_ptr<QWidget> attachSimulatedPanel(platform::SimulatedPort& port) {
    return std::make_unique<PanelWindow>(port);
}

}  // namespace sim
