#pragma once
// Tapstep on a virtual line: the window on a simulated port whose clock the
// wire time moves on, with the level meter hanging on TXD. Clicks are
// scripted at line times; every frame the meter finds is kept.

#include <QApplication>
#include <QRadioButton>
#include <vector>

#include "levels/level_table.h"
#include "levels/tapstep_window.h"
#include "line_recorder.h"
#include "platform/program_loop.h"
#include "qt_test_app.h"
#include "sim/level_meter.h"

namespace testing_support {

inline void ensureQApplication() { qtTestApp(); }

struct TapstepOnLine {
    explicit TapstepOnLine(std::size_t queueBytes = levels::LevelOutput::kOutputQueueBytes,
                           platform::SimulatedPortOptions options = {})
        : line((ensureQApplication(), options)),
          meter(9600),
          window(line.port, line.pump, queueBytes, platform::Twips(96)) {
        line.port.attach(&meter);
        meter.onFrame = [this](const sim::LevelMeter::Frame& f) { frames.push_back(f); };
    }

    platform::Nanos now() { return line.pump.clock().now(); }
    platform::Nanos frameTime() const { return meter.frameTime(); }

    // As the user does it: a click on the button, which runs the handler.
    void choose(int k) {
        meter.expectChange(now(), levels::LevelTable::spaceBitsFor(k));
        window.Option1(k)->click();
    }
    void chooseAt(platform::Nanos t, int k) {
        line.pump.at(t, [this, k] { choose(k); });
    }
    // The close is handled in the first event pass at or after t: `closedAt`.
    void closeAt(platform::Nanos t) {
        line.pump.at(t, [this] {
            closedAt = now();
            window.close();
        });
    }
    // Runs the program loop to line time t and lets the meter see up to it.
    void runUntil(platform::Nanos t) {
        platform::runProgramUntil(line.pump, window, t, [this](const std::string& m) { portLostReports.push_back(m); });
        line.port.poll();
        meter.advanceTo(now());
    }

    VirtualLine line;
    sim::LevelMeter meter;
    std::vector<sim::LevelMeter::Frame> frames;
    platform::Nanos closedAt = -1;
    std::vector<std::string> portLostReports;  // what the loop reported of a lost port
    levels::TapstepWindow window;
};

}  // namespace testing_support
