#pragma once
// A recording spy on the simulated line, and a test bench that puts a
// simulated port on the virtual clock of a virtual event pump.

#include <vector>

#include "platform/simulated_port.h"
#include "platform/virtual_event_pump.h"

namespace testing_support {

class LineRecorder final : public platform::LineListener {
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
    explicit VirtualLine(platform::SimulatedPortOptions options = {}) : port(pump.clock(), options) {
        port.attach(&recorder);
    }
    platform::VirtualEventPump pump;
    LineRecorder recorder;
    platform::SimulatedPort port;
};

}  // namespace testing_support
