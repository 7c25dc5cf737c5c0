#pragma once
// Tapstep on a virtual line: the window on a simulated port whose clock the
// wire time moves on, with the level meter hanging on TXD. Clicks are
// scripted at line times; every frame the meter finds is kept.

#include <QRadioButton>
#include <memory>
#include <vector>

#include "levels/level_table.h"
#include "levels/tapstep_window.h"
#include "program_on_line.h"
#include "sim/level_meter.h"

namespace testing_support {

class TapstepOnLine : public ProgramOnLine {
public:
    explicit TapstepOnLine(std::size_t queueBytes = levels::LevelOutput::kOutputQueueBytes,
                           sim::SimulatedPortOptions options = {})
        : ProgramOnLine(options), meter(9600) {
        line.port.attach(&meter);
        meter.onFrame = [this](const sim::LevelMeter::Frame& f) { frames.push_back(f); };
        window = std::make_unique<levels::TapstepWindow>(line.port, line.pump, queueBytes, platform::Twips(96));
    }
    platform::ProgramWindow& program() override { return *window; }

    Nanos frameTime() const { return meter.frameTime(); }

    // As the user does it: a click on the button, which runs the handler.
    void choose(int k) {
        meter.expectChange(now(), levels::LevelTable::spaceBitsFor(k));
        window->Option1(k)->click();
    }
    void chooseAt(Nanos t, int k) {
        at(t, [this, k] { choose(k); });
    }

    sim::LevelMeter meter;
    std::vector<sim::LevelMeter::Frame> frames;
    std::unique_ptr<levels::TapstepWindow> window;

private:
    // The meter finds a frame's end, and an idle line, only when told the time.
    void hearLineUntil(Nanos t) override {
        line.port.poll();
        meter.advanceTo(t);
    }
};

}  // namespace testing_support
