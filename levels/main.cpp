// Tapstep: a resistor with a sliding tap over nine positions. Choosing one
// repeats that position's byte on TXD at 9600 8N1 without pause, so that the
// share of space-level bit times on the line follows the tap.

#include "levels/tapstep_window.h"
#include "app/app_shell.h"
#include "sim/level_hardware.h"

int main(int argc, char** argv) {
    app::AppSpec spec;
    spec.name = "tapstep";
    spec.description = "Sends the byte of the chosen tap position on TXD at 9600 baud without pause.";
    spec.load = [](platform::SerialPort& port, platform::EventPump& pump) -> std::unique_ptr<platform::LoopProgram> {
        return std::make_unique<levels::TapstepWindow>(port, pump);
    };
    spec.attachSimulated = sim::attachSimulatedLevelMeter;
    return app::runApp(argc, argv, spec);
}
