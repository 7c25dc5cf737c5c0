/*
 * Carries a program from its command line to its exit status: it picks a simulated or real port,
 * lets the spec load the program on it, runs the loop, then closes the port and finishes the
 * trace. A simulated port gets its trace and its device window before the program loads, so both
 * are in place for whatever loading does to the line.
 */
#include "sim/app_shell.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>

#include "platform/command_line.h"
#include "platform/fatal_error.h"
#include "platform/port_names.h"
#include "platform/qt_event_pump.h"
#include "platform/quit_signals.h"
#include "platform/tty_port.h"
#include "sim/vcd_trace.h"

namespace sim {

int runApp(int argc, char** argv, const AppSpec& spec) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(spec.name);
    QApplication::setApplicationVersion(PANEL_VERSION);

    platform::CommandLineOutcome parsed = platform::parseCommandLine(app.arguments(), spec.name, spec.description);
    if (!parsed.run) {
        std::fputs(qPrintable(parsed.output), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }
    const platform::CommandLine& line = *parsed.run;

    platform::QtEventPump pump;
    // Locals are destroyed in reverse order, so the program goes before the window, trace and
    // port, and the pump and QApplication outlast them all.
    std::unique_ptr<platform::SerialPort> port;
    platform::SimulatedPort* simulated = nullptr;
    std::unique_ptr<VcdTrace> trace;
    std::unique_ptr<QWidget> simWindow;
    if (line.port == "sim") {
        auto sp = std::make_unique<platform::SimulatedPort>(pump.clock());
        // Kept as a plain pointer because port, which takes ownership, has only the general
        // SerialPort type.
        simulated = sp.get();
        port = std::move(sp);
        if (!line.tracePath.isEmpty()) {
            try {
                trace = std::make_unique<VcdTrace>(line.tracePath.toStdString(), simulated->levels());
            } catch (const std::exception& e) {
                platform::reportError(spec.name, QString::fromStdString(e.what()));
                return 1;
            }
            simulated->attach(trace.get());
        }
        if (spec.attachSimulated) simWindow = spec.attachSimulated(*simulated);
    } else {
        port = std::make_unique<platform::TtyPort>(platform::resolvePortName(line.port.toStdString()));
    }

    std::unique_ptr<platform::LoopProgram> program;
    try {
        program = spec.load(*port, pump);
    } catch (const platform::PortError& e) {
        platform::reportError(spec.name, QString::fromStdString(e.what()));
        return 1;
    }
    // Shown only after a successful load, so a port error leaves no device window behind.
    if (simWindow) simWindow->show();
    platform::installQuitSignals([&] {
        program->quit();
        QApplication::closeAllWindows();  // a modal dialog that is open closes too
    });

    platform::runProgramLoop(pump, *program);

    // Closed before the trace is finished, so that line events from closing can still be recorded.
    port->close();
    int status = 0;
    if (trace) {
        try {
            trace->finish();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(spec.name), e.what());
            // A trace that cannot be completed turns the exit status to 1, even though the program
            // itself ran to its end.
            status = 1;
        }
    }
    return status;
}

}  // namespace sim
