#pragma once
// The simulated panel on a line, with its window: what --port sim stands up
// beside Lumatick and Vudi.

#include <memory>

#include <QWidget>

#include "sim/panel_device.h"
#include "sim/simulated_line.h"

namespace sim {

// Attaches a panel device to the line and returns the window that shows it;
// the device lives as long as the window.
std::unique_ptr<QWidget> attachSimulatedPanel(sim::SimulatedLine& line);

}  // namespace sim
