// Lumatick: one character standing still, or a text scrolling from right to
// left, on the 7x7 panel.

#include "app/app_shell.h"
#include "sim/panel_hardware.h"
#include "ticker/ticker_window.h"

int main(int argc, char** argv) {
    app::AppSpec spec;
    spec.name = "lumatick";
    spec.description = "Shows a character, or a text scrolling from right to left, on the 7x7 panel.";
    spec.load = [](platform::SerialPort& port, platform::EventPump& pump) -> std::unique_ptr<platform::LoopProgram> {
        return std::make_unique<ticker::TickerWindow>(port, pump, std::make_unique<ticker::DialogPrompt>());
    };
    spec.attachSimulated = sim::attachSimulatedPanel;
    return app::runApp(argc, argv, spec);
}
