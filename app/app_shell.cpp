#include "app/app_shell.h"

#include <QApplication>
#include <QFile>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/command_line.h"
#include "app/display_guard.h"
#include "app/fatal_error.h"
#include "app/port_factory.h"
#include "app/quit_signals.h"
#include "platform/files/file_access.h"
#include "platform/loop/line_thread.h"
#include "platform/qt/qt_event_pump.h"
#include "platform/qt/window_inbox.h"
#include "platform/serial/no_port.h"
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

// The port name of a program started without a port (Vudi, without the panel).
const QString kNoPortName = QStringLiteral("none");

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
    const PortWarning warn = [&spec](const std::string& warning) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(spec.name), warning.c_str());
    };
    OpenedPort opened;
    bool withoutPanel = false;
    if (parsed.run) {
        if (parsed.run->port == kNoPortName) {
            if (spec.loadWithoutPanel) {
                withoutPanel = true;
                opened.port = std::make_unique<platform::NoPort>();
            } else {
                parsed = usageErrorOutcome(
                    spec.name, QStringLiteral("--port none: %1 needs a port; --port sim drives the simulated hardware")
                                   .arg(spec.name));
            }
        } else {
            try {
                opened = openPort(parsed.run->port.toStdString(), pump.clock(), warn);
            } catch (const std::invalid_argument& e) {
                parsed = usageErrorOutcome(spec.name, QString::fromStdString(e.what()));
            }
        }
    }
    if (!parsed.run) {
        std::fputs(qPrintable(parsed.output), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }
    if (spec.runInstead)
        if (const std::optional<int> status = spec.runInstead()) return *status;
    const CommandLine& line = *parsed.run;

    std::optional<QApplication> application;
    {
        const DisplayGuard guard(spec.name, spec.noDisplayHint);
        application.emplace(argc, argv);
    }
    QApplication& app = *application;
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
    ListenersLetGo letGo{opened.simulated};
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

    // The simulated devices, their window and the trace, on a simulated port.
    auto attachSimulated = [&]() -> bool {
        sim::SimulatedLine* simulated = opened.simulated;
        if (!simulated) return true;
        letGo.line = simulated;
        if (opened.simulatedUart && opened.sim.floodBytesPerSecond > 0)
            sim::startFlood(*opened.simulatedUart, opened.sim.floodBytesPerSecond, app);
        if (!line.tracePath.isEmpty()) {
            try {
                trace = std::make_unique<sim::VcdTrace>(line.tracePath.toStdString(), simulated->levels());
            } catch (const std::exception& e) {
                reportError(spec.name, QString::fromStdString(e.what()));
                return false;
            }
            simulated->attach(trace.get());
        }
        if (spec.attachSimulated) simWindow = spec.attachSimulated(*simulated);
        return true;
    };
    if (!attachSimulated()) return 1;

    // A port that cannot be opened leaves the user a choice: the simulated
    // hardware, Vudi's frames without the panel, or the end as before.
    while (!program) {
        try {
            program = (withoutPanel ? spec.loadWithoutPanel : spec.load)(*opened.port, lineThread, pump);
        } catch (const platform::PortError& e) {
            const QString why = QString::fromStdString(e.what());
            if (opened.simulated || quitBeforeLoad) {
                reportError(spec.name, why);
                return 1;
            }
            switch (askInsteadOfPort(spec.name, why, bool(spec.loadWithoutPanel))) {
                case PortChoice::Quit: return 1;
                case PortChoice::WithoutPanel:
                    withoutPanel = true;
                    opened.port = std::make_unique<platform::NoPort>();
                    break;
                case PortChoice::SimulatedHardware:
                    opened = openPort("sim", pump.clock(), warn);
                    if (!attachSimulated()) return 1;
                    break;
            }
            if (quitBeforeLoad) return 1;
        } catch (const std::runtime_error& e) {
            reportError(spec.name, QString::fromStdString(e.what()));
            return 1;
        }
    }
    platform::SerialPort& port = *opened.port;
    if (simWindow) {
        if (auto* window = dynamic_cast<QWidget*>(program.get()))
            sim::showBeside(*simWindow, *window);
        else
            simWindow->show();
    }
    if (quitBeforeLoad) program->quit();

    // On the window's event loop, beside the window; it goes before the
    // program, saying offline.
    std::unique_ptr<MqttClient> mqtt;
    if (!line.mqtt.isEmpty() && spec.network) {
        QString why;
        MqttSettings settings;
        settings.url = *parseMqttUrl(line.mqtt, spec.name, why);
        settings.caFile = line.mqttCa;
        if (!line.mqttPasswordFile.isEmpty()) {
            QFile file(line.mqttPasswordFile);
            if (!file.open(QIODevice::ReadOnly)) {
                reportError(spec.name, QStringLiteral("cannot read the MQTT password file %1: %2")
                                           .arg(line.mqttPasswordFile, file.errorString()));
                program->quit();
                return 1;
            }
            QByteArray first = file.readLine();
            while (first.endsWith('\n') || first.endsWith('\r')) first.chop(1);
            settings.password = first.toStdString();
        } else if (const char* env = std::getenv("MQTT_PASSWORD")) {
            settings.password = env;
        }
        try {
            mqtt = std::make_unique<MqttClient>(
                std::move(settings), spec.name, spec.network(*program), [&spec](const QString& message) {
                    std::fprintf(stderr, "%s: %s\n", qPrintable(spec.name), qPrintable(message));
                    std::fflush(stderr);
                });
        } catch (const std::runtime_error& e) {
            reportError(spec.name, QString::fromStdString(e.what()));
            program->quit();
            return 1;
        }
    }

    // A lost port is found on the line's side and told on the window's.
    platform::WindowInbox reports(lineThread, nullptr);
    const platform::PortLostReport report = [&](const std::string& message) {
        reports.post([&spec, message] { reportError(spec.name, QString::fromStdString(message)); });
    };
    lineThread.start([&] { platform::runLoopTurn(lineThread.pump(), *program, report); },
                     [&] { return program->finished(); });
    while (!program->finished()) pump.waitForEvents();
    mqtt.reset();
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
