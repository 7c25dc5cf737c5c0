#pragma once
// The one long-running loop of a program, owned by main rather than started
// inside a click handler: while the program is busy (a scan, an output loop)
// it runs one step at a time, each step processing window events once;
// otherwise it waits for events. A second command only changes what the next
// step does, so loops can never stack.

#include <functional>

#include "platform/event_pump.h"
#include "platform/serial_port.h"

namespace platform {

class LoopProgram {
public:
    virtual ~LoopProgram() = default;
    // The window closed (or a quit signal came): the loop ends.
    virtual bool finished() const = 0;
    // A scan or an output loop is running.
    virtual bool busy() const = 0;
    // One column (one byte); processes window events once.
    virtual void step() = 0;
    // Ends the program as closing its window does: port closed, loop over.
    virtual void quit() = 0;
};

// A PortError out of a step (the device gone mid-run) goes to `onPortError`
// and the loop goes on: the step that failed has stopped its scan or output
// loop, so the window stays usable and the error is not repeated.
inline void runProgramLoop(EventPump& pump, LoopProgram& program,
                           const std::function<void(const PortError&)>& onPortError) {
    while (!program.finished()) {
        try {
            if (program.busy())
                program.step();
            else
                pump.waitForEvents();
        } catch (const PortError& e) {
            onPortError(e);
        }
    }
}

// The same loop on a virtual clock, until time `until` (tests, benchmarks).
template <class Pump>
void runProgramUntil(Pump& pump, LoopProgram& program, Nanos until) {
    Nanos saved = pump.horizon();
    pump.setHorizon(until);
    while (!program.finished() && pump.clock().now() < until) {
        if (program.busy())
            program.step();
        else
            pump.waitForEvents();
    }
    pump.setHorizon(saved);
}

}  // namespace platform
