// Vudi: draws animations of up to 1001 frames for the 7x7 panel and plays
// them on the panel in a loop.

#include "animation/vudi_start.h"
#include "animation/vudi_window.h"
#include "app/app_shell.h"
#include "sim/panel_hardware.h"

int main(int argc, char** argv) {
    app::AppSpec spec;
    spec.name = "vudi";
    spec.description = "Draws frames of the 7x7 panel and plays them on the panel in a loop.";
    bool play = false;
    spec.options.options = animation::vudiStartOptions();
    spec.options.read = [&play](const QCommandLineParser& parser) { return animation::readVudiStart(parser, play); };
    spec.load = [&play](platform::SerialPort& port,
                        platform::EventPump& pump) -> std::unique_ptr<platform::LoopProgram> {
        auto window = std::make_unique<animation::VudiWindow>(port, pump);
        animation::startVudi(*window, play);
        return window;
    };
    spec.attachSimulated = sim::attachSimulatedPanel;
    return app::runApp(argc, argv, spec);
}
