#include "sim/panel_hardware.h"

#include "sim/lamp_glow.h"
#include "sim/panel_view.h"

namespace sim {
namespace {

// Seven transfers of 14 frames each, back to back at the line's settings.
Nanos scanPeriod(const platform::SerialSettings& s) {
    if (s.baud <= 0) return 0;
    return Nanos(PanelDevice::kColumns) * PanelDevice::kBitsPerTransfer * s.frameBits() * platform::kSecond / s.baud;
}

class PanelWindow final : public QWidget {
public:
    explicit PanelWindow(sim::SimulatedLine& line) : line_(line) {
        line.attach(&device_);
        device_.onLatch = [this](const PanelDevice::Latch& l) { glow_.latch(l.time, l.column, l.rows); };
        auto* view = new PanelView([this] { return read(); }, this);
        setFixedSize(view->size());
        setWindowTitle("simulated panel");
    }

private:
    // Everything the view shows, read in one place, with the line held
    // still: the device changes on the program's line thread.
    PanelReadout read() {
        PanelReadout r;
        line_.inspect([&] {
            const Nanos now = line_.clock().now();
            const Nanos period = scanPeriod(line_.settings());
            if (period > 0) glow_.setScanPeriod(period);
            r.brightness = glow_.brightness(now);
            r.picturesPerSecond = device_.passesPerSecond(now);
            r.picturesTheLineAllows =
                PanelDevice::passesTheLineAllows(line_.settings().baud, line_.settings().frameBits());
            r.transfers = device_.transfers();
            r.badTransfers = device_.badTransfers();
        });
        return r;
    }

    sim::SimulatedLine& line_;
    PanelDevice device_;
    LampGlow glow_{8'500'000};
};

}  // namespace

std::unique_ptr<QWidget> attachSimulatedPanel(sim::SimulatedLine& line) { return std::make_unique<PanelWindow>(line); }

}  // namespace sim
