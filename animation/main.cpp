// Vudi: draws animations of up to 1001 frames for the 7x7 panel and plays
// them on the panel in a loop.

#include "animation/vudi_window.h"
#include "app/app_shell.h"
#include "sim/panel_hardware.h"

int main(int argc, char** argv) {
    app::AppSpec spec;
    spec.name = "vudi";
    spec.description = "Draws frames of the 7x7 panel and plays them on the panel in a loop.";
    spec.load = [](platform::SerialPort& port, platform::EventPump& pump) -> std::unique_ptr<platform::LoopProgram> {
        return std::make_unique<animation::VudiWindow>(port, pump);
    };
    spec.attachSimulated = sim::attachSimulatedPanel;
    return app::runApp(argc, argv, spec);
}
