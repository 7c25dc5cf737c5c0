#pragma once
// The panel link on a virtual line with the simulated panel hanging on it.

#include <vector>

#include "line_recorder.h"
#include "panel/panel_link.h"
#include "panel/scan_loop.h"
#include "sim/panel_device.h"

namespace testing_support {

struct PanelBench {
    explicit PanelBench(sim::SimulatedPortOptions options = {}) : line(options), link(line.port, line.pump) {
        line.port.attach(&device);
        device.onLatch = [this](const sim::PanelDevice::Latch& l) { latches.push_back(l); };
        link.open();
    }

    VirtualLine line;
    sim::PanelDevice device;
    std::vector<sim::PanelDevice::Latch> latches;
    panel::PanelLink link;
};

}  // namespace testing_support
