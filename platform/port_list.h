#pragma once
// What --list-ports shows: every serial port of the machine with the driver
// behind it, what it is, and what the panel programs can rely on there.

#include <string>
#include <vector>

#include "platform/driver_table.h"

namespace platform {

struct PortDescription {
    std::string device;  // "/dev/ttyUSB0"
    TtyDriver driver;
    bool console = false;  // the system console: refused
};

// The ports under the sysfs folder (as listSerialPorts finds them), with
// their drivers; those named in the console list are marked.
std::vector<PortDescription> describeSerialPorts(
    const std::string& sysClassTty = "/sys/class/tty",
    const std::string& consoleActivePath = "/sys/class/tty/console/active");

struct PortListRow {
    std::string device, driver, kind, guarantee;
};

// A port's row: its device, driver, kind and guarantee.
PortListRow portListRow(const PortDescription& port);
// The rows in columns, one line each.
std::string formatPortList(const std::vector<PortListRow>& rows);

}  // namespace platform
