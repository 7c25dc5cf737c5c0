#include "sim/level_hardware.h"

#include "sim/level_view.h"

namespace sim {
namespace {

class LevelWindow final : public QWidget {
public:
    explicit LevelWindow(platform::SimulatedLine& line) : line_(line), meter_(kLevelMeterBaud) {
        line.attach(&meter_);
        auto* view = new LevelView([this] { return read(); }, this);
        setFixedSize(view->size());
        setWindowTitle("simulated level meter");
    }

private:
    // Everything the view shows, read in one place: what a line thread
    // would hand over to the window under one lock.
    LevelReadout read() {
        line_.poll();
        const Nanos now = line_.clock().now();
        meter_.advanceTo(now);
        return readLevelMeter(meter_, now);
    }

    platform::SimulatedLine& line_;
    LevelMeter meter_;
};

}  // namespace

std::unique_ptr<QWidget> attachSimulatedLevelMeter(platform::SimulatedLine& line) {
    return std::make_unique<LevelWindow>(line);
}

}  // namespace sim
