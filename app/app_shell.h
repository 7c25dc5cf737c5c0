#pragma once
// What every program's main() does around its window: the command line, the
// port it names (a real device, or the simulated line on the real clock with
// its devices and trace), the program loop, and an orderly end on closing
// the window, on SIGINT and on SIGTERM.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/command_line.h"
#include "app/mqtt_client.h"
#include "platform/loop/event_pump.h"
#include "platform/loop/loop_channel.h"
#include "platform/loop/program_loop.h"
#include "platform/serial/serial_port.h"
#include "sim/simulated_line.h"

namespace app {

struct AppSpec {
    QString name;         // "lumatick"
    QString description;  // for --help
    // The program's own options; their values go where `options.read` puts
    // them, for `load` to use.
    ProgramOptions options;
    // Work the command line asked for that needs no window (an export):
    // when it returns a status, the program ends with it before the window
    // toolkit starts and before any port is opened.
    std::function<std::optional<int>()> runInstead;
    // Builds the program's window on the port and loads it (which opens the
    // port), its line loop on the line's side of the channel. The pump is the
    // window's own, for timers of the window's side (a followed file's
    // poll). Throws PortError when the port cannot be opened, or another
    // std::runtime_error when the program cannot start (a file named on the
    // command line that cannot be read); the text is shown and the status is 1.
    using Load = std::function<std::unique_ptr<platform::LoopProgram>(platform::SerialPort&, platform::LoopChannel&,
                                                                      platform::EventPump&)>;
    Load load;
    // A program that is of use without a port (Vudi, editing without the
    // panel) loads through this one on a port that is never opened: with
    // `--port none`, or when the user chooses so after the port named could
    // not be opened. Unset: the program needs a port.
    Load loadWithoutPanel;
    // Said in place of "cannot open display" when no display is named at all.
    QString noDisplayHint = QStringLiteral("no display: set DISPLAY");
    // With --port sim: attaches the simulated devices to the line and returns
    // their window (owned by the caller), before the program loads.
    std::function<std::unique_ptr<QWidget>(sim::SimulatedLine&)> attachSimulated;
    // With --mqtt: what the loaded program offers on the network.
    std::function<NetworkBinding(platform::LoopProgram&)> network;
};

int runApp(int argc, char** argv, const AppSpec& spec);

}  // namespace app
