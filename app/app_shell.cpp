#include "app/app_shell.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>

#include "app/command_line.h"
#include "app/fatal_error.h"
#include "app/port_factory.h"
#include "app/quit_signals.h"
#include "platform/files/file_access.h"
#include "platform/loop/line_thread.h"
#include "platform/qt/qt_event_pump.h"
#include "platform/qt/window_inbox.h"
#include "sim/companion_window.h"
#include "sim/flood.h"
#include "sim/vcd_trace.h"

namespace app {
namespace {

// Drops the simulated line's listeners when it goes out of scope.
struct ListenersLetGo {
    sim::SimulatedLine* line;
    ~ListenersLetGo() {
        if (line) line->detachAll();
    }
};

}  // namespace

int runApp(int argc, char** argv, const AppSpec& spec) {
    // The command line is read before the window toolkit starts, so --help,
    // --version, --list-ports and usage errors work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << platform::decodePath(argv[i]);
    CommandLineOutcome parsed = parseCommandLine(arguments, spec.name, spec.description, spec.options);
    // The port is made (not opened) here too, so that a port name it cannot
    // read is a usage error like any other.
    platform::QtEventPump pump;
    OpenedPort opened;
    if (parsed.run) {
        try {
            opened = openPort(parsed.run->port.toStdString(), pump.clock(), [&spec](const std::string& warning) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(spec.name), warning.c_str());
            });
        } catch (const std::invalid_argument& e) {
            parsed = usageErrorOutcome(spec.name, QString::fromStdString(e.what()));
        }
    }
    if (!parsed.run) {
        std::fputs(qPrintable(parsed.output), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }
    if (spec.runInstead)
        if (const std::optional<int> status = spec.runInstead()) return *status;
    const CommandLine& line = *parsed.run;
    platform::SerialPort& port = *opened.port;
    sim::SimulatedLine* simulated = opened.simulated;

    QApplication app(argc, argv);
    QApplication::setApplicationName(spec.name);
    QApplication::setApplicationVersion(PANEL_VERSION);
    // The installed desktop entry has the program's name: window managers
    // that match windows by application id find its icon there.
    QGuiApplication::setDesktopFileName(spec.name);

    // Declared in the order they are made, so that they go in reverse: the
    // program first, while everything it refers to is still there; the
    // simulated line lets go of its listeners before the device window and
    // the trace that own them.
    std::unique_ptr<sim::VcdTrace> trace;
    std::unique_ptr<QWidget> simWindow;
    ListenersLetGo letGo{simulated};
    // The line loop runs here, apart from the window: the window system may
    // keep the window's thread waiting for tens of milliseconds (a
    // screenshot, a busy compositor), and the wire must not wait with it.
    // It outlives the program, whose line timers it keeps.
    platform::LineThread lineThread(pump.clock());
    std::unique_ptr<platform::LoopProgram> program;
    bool quitBeforeLoad = false;
    // Installed before anything is loaded, so that a signal at any moment
    // after start-up ends the program in order; it is handled from the event
    // loop.
    installQuitSignals([&] {
        if (program)
            program->quit();
        else
            quitBeforeLoad = true;
        QApplication::closeAllWindows();  // a modal dialog that is open closes too
    });

    if (simulated) {
        if (opened.simulatedUart && opened.sim.floodBytesPerSecond > 0)
            sim::startFlood(*opened.simulatedUart, opened.sim.floodBytesPerSecond, app);
        if (!line.tracePath.isEmpty()) {
            try {
                trace = std::make_unique<sim::VcdTrace>(line.tracePath.toStdString(), simulated->levels());
            } catch (const std::exception& e) {
                reportError(spec.name, QString::fromStdString(e.what()));
                return 1;
            }
            simulated->attach(trace.get());
        }
        if (spec.attachSimulated) simWindow = spec.attachSimulated(*simulated);
    }

    try {
        program = spec.load(port, lineThread, pump);
    } catch (const std::runtime_error& e) {
        reportError(spec.name, QString::fromStdString(e.what()));
        return 1;
    }
    if (simWindow) {
        if (auto* window = dynamic_cast<QWidget*>(program.get()))
            sim::showBeside(*simWindow, *window);
        else
            simWindow->show();
    }
    if (quitBeforeLoad) program->quit();

    // A lost port is found on the line's side and told on the window's.
    platform::WindowInbox reports(lineThread, nullptr);
    const platform::PortLostReport report = [&](const std::string& message) {
        reports.post([&spec, message] { reportError(spec.name, QString::fromStdString(message)); });
    };
    lineThread.start([&] { platform::runLoopTurn(lineThread.pump(), *program, report); },
                     [&] { return program->finished(); });
    while (!program->finished()) pump.waitForEvents();
    lineThread.join();

    port.close();
    int status = 0;
    if (trace) {
        try {
            trace->finish();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(spec.name), e.what());
            status = 1;
        }
    }
    return status;
}

}  // namespace app
