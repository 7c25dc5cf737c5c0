#include "sim/level_hardware.h"

#include "sim/level_view.h"

namespace sim {
namespace {

class LevelWindow final : public QWidget {
public:
    explicit LevelWindow(sim::SimulatedLine& line) : line_(line), meter_(kLevelMeterBaud) {
        line.attach(&meter_);
        auto* view = new LevelView([this] { return read(); }, this);
        setFixedSize(view->size());
        setWindowTitle("simulated level meter");
    }

private:
    // Everything the view shows, read in one place, with the line held
    // still: the meter changes on the program's line thread.
    LevelReadout read() {
        LevelReadout r;
        line_.inspect([&] {
            const Nanos now = line_.clock().now();
            meter_.advanceTo(now);
            r = readLevelMeter(meter_, now);
        });
        return r;
    }

    sim::SimulatedLine& line_;
    LevelMeter meter_;
};

}  // namespace

std::unique_ptr<QWidget> attachSimulatedLevelMeter(sim::SimulatedLine& line) {
    return std::make_unique<LevelWindow>(line);
}

}  // namespace sim
