#pragma once
// A recording spy on the simulated line, and a test bench that puts a
// simulated port on the virtual clock of a virtual event pump.

#include <vector>

#include "platform/loop/virtual_event_pump.h"
#include "sim/simulated_port.h"

namespace testing_support {

class LineRecorder final : public sim::LineListener {
public:
    void onLineEvent(const platform::LineEvent& e) override { events.push_back(e); }
    std::vector<platform::LineEvent> events;

    std::vector<platform::LineEvent> of(platform::Wire w) const {
        std::vector<platform::LineEvent> out;
        for (const auto& e : events)
            if (e.wire == w) out.push_back(e);
        return out;
    }
};

struct VirtualLine {
    explicit VirtualLine(sim::SimulatedPortOptions options = {}) : port(pump.clock(), options) {
        port.attach(&recorder);
    }
    platform::VirtualEventPump pump;
    LineRecorder recorder;
    sim::SimulatedPort port;
};

}  // namespace testing_support
