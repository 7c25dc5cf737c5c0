#pragma once
// The one long-running loop of a program, owned by main rather than started
// inside a click handler: while the program is busy (a scan, an output loop)
// it runs one step at a time, each step running the line's pump once (the
// window's commands, the line's timers); otherwise it waits for them. A
// second command only changes what the next step does, so loops can never
// stack.

#include <functional>
#include <string>

#include "platform/loop/event_pump.h"
#include "platform/serial/serial_port.h"

namespace platform {

class LoopProgram {
public:
    virtual ~LoopProgram() = default;
    // The window closed (or a quit signal came): the loop ends.
    virtual bool finished() const = 0;
    // A scan or an output loop is running.
    virtual bool busy() const = 0;
    // One column (one byte); runs the line's pump once. Throws PortError
    // with the scan or output loop already stopped.
    virtual void step() = 0;
    // Ends the program as closing its window does: port closed, loop over.
    virtual void quit() = 0;
    // The port failed for good under a step (unplugged, a driver error). The
    // program keeps its window usable without the port and returns what the
    // user is told: what happened, on which device, and what to do now.
    virtual std::string portLost(const PortError& error) = 0;
};

// The one wording of a lost port, the same in every program: "The panel can
// no longer be driven: " and the port's own text (the device, the cause and
// the operation that met it), then what has stopped and what to do now.
inline std::string lostPortMessage(const std::string& driven, const PortError& error, const std::string& stopped,
                                   const std::string& whatToDo) {
    return "The " + driven + " can no longer be driven: " + error.what() + ". " + stopped + "; " + whatToDo + ".";
}

// Shows the message of a lost port (the shell: a dialog and stderr).
using PortLostReport = std::function<void(const std::string& message)>;

// One turn of the loop, the same on the real and the virtual clock. A lost
// port is reported once and the loop goes on: the step that failed has
// stopped its scan or output loop, so the next turn waits for events.
inline void runLoopTurn(EventPump& pump, LoopProgram& program, const PortLostReport& report) {
    try {
        if (program.busy())
            program.step();
        else
            pump.waitForEvents();
    } catch (const PortError& e) {
        report(program.portLost(e));
    }
}

inline void runProgramLoop(EventPump& pump, LoopProgram& program, const PortLostReport& report) {
    while (!program.finished()) runLoopTurn(pump, program, report);
}

// The same loop on a virtual clock, until time `until` (tests, benchmarks).
template <class Pump>
void runProgramUntil(Pump& pump, LoopProgram& program, Nanos until, const PortLostReport& report) {
    Nanos saved = pump.horizon();
    pump.setHorizon(until);
    while (!program.finished() && pump.clock().now() < until) runLoopTurn(pump, program, report);
    pump.setHorizon(saved);
}

}  // namespace platform
