// Vudi: draws animations of up to 1001 frames for the 7x7 panel and plays
// them on the panel in a loop; keeps them in files, exports them.

#include <cstdio>
#include <stdexcept>

#include "animation/recovery_store.h"
#include "animation/vudi_arguments.h"
#include "animation/vudi_network.h"
#include "animation/vudi_start.h"
#include "animation/vudi_window.h"
#include "app/app_shell.h"
#include "app/dimming_options.h"
#include "sim/panel_hardware.h"

// Fills an AppSpec with callbacks and hands control to runApp. The three locals play, files and
// dimming are how the callbacks share the command line: read stores into them, and runInstead and
// the loaders look at them through references, which stay valid because main does not return
// before runApp does.
int main(int argc, char** argv) {
    app::AppSpec spec;
    spec.name = "vudi";
    spec.description = "Draws frames of the 7x7 panel and plays them on the panel in a loop.";
    bool play = false;
    animation::VudiArguments files;
    panel::Dimming dimming;
    spec.options.options = animation::vudiStartOptions() + animation::VudiArguments::options() + app::dimmingOptions();
    spec.options.positional = animation::VudiArguments::positional();
    // The readers run in turn and the first message ends the chain, so a later reader may not have
    // run when an error is returned.
    spec.options.read = [&play, &files, &dimming](const QCommandLineParser& parser) {
        QString why = animation::readVudiStart(parser, play);
        if (why.isEmpty()) why = files.read(parser);
        return why.isEmpty() ? app::readDimming(parser, dimming) : why;
    };
    // An empty exportTo means no export was asked for, and nullopt is returned; otherwise the
    // result is the exit status of runExport.
    spec.runInstead = [&files]() -> std::optional<int> {
        if (files.exportTo.isEmpty()) return std::nullopt;
        return animation::runExport(files.exportTo, files.exportFrom, files.exportOptions, files.cells);
    };
    // Makes a loader for either case. The inner lambda copies withoutPanel, since that parameter
    // is gone by the time the loader is called.
    auto load = [&play, &files, &dimming](bool withoutPanel) {
        return [&play, &files, &dimming, withoutPanel](
                   platform::SerialPort& port, platform::LoopChannel& line,
                   platform::EventPump& pump) -> std::unique_ptr<platform::LoopProgram> {
            animation::VudiSetup setup;
            setup.recoveryFolder = animation::RecoveryStore::defaultFolder();
            setup.withoutPanel = withoutPanel;
            if (!files.file.isEmpty()) {
                // Read before the window loads: a file that cannot be opened
                // ends the program before the port is touched.
                setup.opened = animation::openAnimationFile(files.file, animation::kInitialPeriodMs);
                // The outcome's error already starts with the file's name, so it is thrown as it
                // is.
                if (!setup.opened->animation) throw std::runtime_error(setup.opened->error.toStdString());
                // A notice comes with frames that did open, so it is printed and loading goes on.
                if (!setup.opened->notice.isEmpty())
                    std::fprintf(stderr, "vudi: %s\n", qPrintable(setup.opened->notice));
                setup.openedPath = files.file;
            }
            auto window = std::make_unique<animation::VudiWindow>(port, platform::LoopSite(line, pump),
                                                                  platform::Twips::forScreen(), std::move(setup));
            // The window gets its dimming before startVudi is told whether to play.
            window->setDimming(dimming);
            animation::startVudi(*window, play);
            return window;
        };
    };
    spec.load = load(false);
    // Drawing, files and export need no panel.
    spec.loadWithoutPanel = load(true);
    spec.noDisplayHint = "no display: set DISPLAY or use --export";
    spec.attachSimulated = sim::attachSimulatedPanel;
    spec.network = [](platform::LoopProgram& program) {
        // The cast holds because both loaders above return a VudiWindow; a loader returning
        // another program would break it.
        return animation::vudiNetwork(static_cast<animation::VudiWindow&>(program));
    };
    return app::runApp(argc, argv, spec);
}
