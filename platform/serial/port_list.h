#pragma once
// The serial ports of the machine as --list-ports finds them: each with the
// driver behind it and what stands against it, as far as can be told
// without opening it. Facts only; app/port_listing words them.

#include <functional>
#include <string>
#include <vector>

#include "platform/serial/driver_table.h"

namespace platform {

// Why the programs would refuse a port.
enum class PortRefusal {
    None,             // nothing known against it
    Console,          // the system console: never opened
    NoDeviceFile,     // no device file under /dev
    PlaceholderUart,  // a placeholder of a UART driver with no UART behind it
    NoPermission,     // the device file is closed to this user
};

struct PortDescription {
    std::string device;  // "/dev/ttyUSB0"
    TtyDriver driver;
    bool console = false;  // the system console
    PortRefusal refusal = PortRefusal::None;
    std::string node;  // the device file looked for
};

// Where the list looks. Tests hand in trees and a permission check of their
// own; nothing here ever opens a device.
struct PortListSources {
    std::string sysClassTty = "/sys/class/tty";
    std::string consoleActivePath = "/sys/class/tty/console/active";
    std::string devDir = "/dev";
    // Whether this user may open the device file for reading and writing;
    // none: access(2), which asks without opening.
    std::function<bool(const std::string& node)> mayOpen;
};

// The ports under the sysfs folder (as listSerialPorts finds them), with
// their drivers and what stands against each.
std::vector<PortDescription> describeSerialPorts(const PortListSources& sources = {});

// Which of `names` ("ModemManager", "brltty") run on this machine, by the
// program names under /proc; each found once, in the order given.
std::vector<std::string> runningPrograms(const std::vector<std::string>& names, const std::string& procDir = "/proc");

}  // namespace platform
