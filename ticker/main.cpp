// Lumatick: one character standing still, or a text scrolling from right to
// left, on the 7x7 panel.

#include <cstdio>
#include <stdexcept>

#include "app/app_shell.h"
#include "app/dimming_options.h"
#include "sim/panel_hardware.h"
#include "ticker/ticker_network.h"
#include "ticker/ticker_start.h"
#include "ticker/ticker_window.h"

int main(int argc, char** argv) {
    app::AppSpec spec;
    spec.name = "lumatick";
    spec.description = "Shows a character, or a text scrolling from right to left, on the 7x7 panel.";
    ticker::TickerStart start;
    panel::Dimming dimming;
    spec.options.options = ticker::tickerStartOptions() + app::dimmingOptions();
    spec.options.read = [&start, &dimming](const QCommandLineParser& parser) {
        const QString why = ticker::readTickerStart(parser, start);
        return why.isEmpty() ? app::readDimming(parser, dimming) : why;
    };
    spec.load = [&start, &dimming](platform::SerialPort& port, platform::LoopChannel& line,
                                   platform::EventPump& pump) -> std::unique_ptr<platform::LoopProgram> {
        // Before the window loads: a FIFO or a device named on the command
        // line ends the program before the port is touched.
        if (start.mode == ticker::TickerStart::Mode::TextFile && start.value != "-")
            if (const QString why = ticker::refusedTextFile(start.value); !why.isEmpty())
                throw std::runtime_error(why.toStdString());
        auto window = std::make_unique<ticker::TickerWindow>(port, platform::LoopSite(line, pump),
                                                             std::make_unique<ticker::DialogPrompt>());
        window->setDimming(dimming);
        // A followed file's trouble goes to stderr only: the ticker runs
        // unattended, and a dialog would stop the panel until someone came.
        ticker::startTicker(*window, start, pump, [](const QString& message) {
            std::fprintf(stderr, "lumatick: %s\n", qPrintable(message));
            std::fflush(stderr);
        });
        return window;
    };
    spec.attachSimulated = sim::attachSimulatedPanel;
    spec.network = [&dimming](platform::LoopProgram& program) {
        return ticker::tickerNetwork(static_cast<ticker::TickerWindow&>(program), dimming.brightness);
    };
    return app::runApp(argc, argv, spec);
}
