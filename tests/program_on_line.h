#pragma once
// What the three programs' fixtures share, in the same words: a program's
// window on a virtual line with the simulated device it drives hanging on
// the line; actions scripted at line times (`at`, `closeAt`, `unplugAt`);
// the program loop run as the shell runs it (`runUntil`), the loop's
// reports of a lost port kept (`portLostReports`). The panel programs'
// fixtures keep every latch of the simulated panel as well.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "line_recorder.h"
#include "platform/loop/program_loop.h"
#include "platform/qt/program_window.h"
#include "qt_test_app.h"
#include "sim/panel_device.h"

namespace testing_support {

class ProgramOnLine {
public:
    using Nanos = platform::Nanos;

    explicit ProgramOnLine(sim::SimulatedPortOptions options = {}) : line((qtTestApp(), options)) {}
    virtual ~ProgramOnLine() = default;
    ProgramOnLine(const ProgramOnLine&) = delete;
    ProgramOnLine& operator=(const ProgramOnLine&) = delete;

    // The program's window, as the loop runs it.
    virtual platform::ProgramWindow& program() = 0;

    Nanos now() { return line.pump.clock().now(); }
    // `action` runs in the first event pass at or after line time t, as a
    // user's click would be handled.
    void at(Nanos t, std::function<void()> action) { line.pump.at(t, std::move(action)); }
    // The window is closed in the first event pass at or after t: `closedAt`.
    void closeAt(Nanos t) {
        at(t, [this] {
            closedAt = now();
            program().close();
        });
    }
    // From line time t on the device is gone: every call on the port fails.
    void unplugAt(Nanos t) { line.port.unplugAt(t); }
    // The program loop up to line time t; the devices have heard the line up to then.
    void runUntil(Nanos t) {
        platform::runProgramUntil(line.pump, program(), t,
                                  [this](const std::string& m) { portLostReports.push_back(m); });
        hearLineUntil(now());
    }

    VirtualLine line;
    std::vector<std::string> portLostReports;  // what the loop reported of a lost port
    Nanos closedAt = -1;

protected:
    // A device that learns of the line's idle time only when asked.
    virtual void hearLineUntil(Nanos) {}
};

// Lumatick or Vudi: the simulated panel on the line, every latch kept.
class PanelProgramOnLine : public ProgramOnLine {
public:
    using Latch = sim::PanelDevice::Latch;

    explicit PanelProgramOnLine(sim::SimulatedPortOptions options = {}) : ProgramOnLine(options) {
        line.port.attach(&device);
        device.onLatch = [this](const Latch& l) {
            latches.push_back(l);
            if (onLatch) onLatch(l);
        };
    }

    // A column's time on the wire: 14 frames.
    Nanos columnTime() const { return 14 * line.port.frameTime(); }

    sim::PanelDevice device;
    std::vector<Latch> latches;
    std::function<void(const Latch&)> onLatch;
};

}  // namespace testing_support
