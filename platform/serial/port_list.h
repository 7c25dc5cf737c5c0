#pragma once
// What --list-ports shows: every serial port of the machine with the driver
// behind it, what it is, and what the panel programs can rely on there, or
// why they would refuse it.

#include <functional>
#include <string>
#include <vector>

#include "platform/serial/driver_table.h"

namespace platform {

struct PortDescription {
    std::string device;  // "/dev/ttyUSB0"
    TtyDriver driver;
    bool console = false;  // the system console
    // Why the programs would refuse the port ("console, never opened"), as
    // far as can be told without opening it; empty: nothing known against it.
    std::string refusal;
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
// their drivers and what stands against each: the console, a device file
// that is missing or closed to this user, a placeholder of a UART driver
// with no UART behind it.
std::vector<PortDescription> describeSerialPorts(const PortListSources& sources = {});

struct PortListRow {
    std::string device, driver, kind, guarantee;
};

// A port's row: its device, driver, kind and guarantee, or for a port the
// programs refuse "refused: " and why.
PortListRow portListRow(const PortDescription& port);
// The rows in columns, one line each.
std::string formatPortList(const std::vector<PortListRow>& rows);

}  // namespace platform
