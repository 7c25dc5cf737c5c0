// Tapstep: a resistor with a sliding tap over nine positions. Choosing one
// repeats that position's byte on TXD at 9600 8N1 without pause, so that the
// share of space-level bit times on the line follows the tap.

#include <cstdio>

#include "app/app_shell.h"
#include "levels/tapstep_network.h"
#include "levels/tapstep_start.h"
#include "levels/tapstep_window.h"
#include "sim/level_hardware.h"

int main(int argc, char** argv) {
    app::AppSpec spec;
    spec.name = "tapstep";
    spec.description = "Sends the byte of the chosen tap position on TXD at 9600 baud without pause.";
    levels::TapstepStart start;
    spec.options.options = levels::tapstepStartOptions();
    spec.options.read = [&start](const QCommandLineParser& parser) { return levels::readTapstepStart(parser, start); };
    spec.load = [&start](platform::SerialPort& port, platform::LoopChannel& line,
                         platform::EventPump& pump) -> std::unique_ptr<platform::LoopProgram> {
        auto window = std::make_unique<levels::TapstepWindow>(port, platform::LoopSite(line, pump));
        // Trouble with standard input goes to stderr only: the program runs
        // unattended there, and a dialog would wait for someone to come.
        levels::startTapstep(*window, start, [](const QString& message) {
            std::fprintf(stderr, "tapstep: %s\n", qPrintable(message));
            std::fflush(stderr);
        });
        return window;
    };
    spec.attachSimulated = sim::attachSimulatedLevelMeter;
    spec.network = [](platform::LoopProgram& program) {
        return levels::tapstepNetwork(static_cast<levels::TapstepWindow&>(program));
    };
    return app::runApp(argc, argv, spec);
}
