#pragma once
// The simulated level meter on a line, with its window: what --port sim
// stands up beside Tapstep.

#include <memory>

#include <QWidget>

#include "sim/level_meter.h"
#include "sim/simulated_line.h"

namespace sim {

// The meter reads the line at this rate, as the hardware it stands for is built for it.
constexpr int kLevelMeterBaud = 9600;

// Attaches a level meter to the line and returns the window that shows it;
// the meter lives as long as the window.
std::unique_ptr<QWidget> attachSimulatedLevelMeter(sim::SimulatedLine& line);

}  // namespace sim
