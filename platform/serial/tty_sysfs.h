#pragma once
// The driver behind a tty, read from sysfs: /sys/class/tty/NAME/device/driver
// names it, /sys/class/tty/NAME/device/subsystem the bus it sits on. The
// folder is a parameter so that tests can hand in a tree of their own.

#include <string>
#include <vector>

#include "platform/serial/driver_table.h"

namespace platform {

// `ttyName` as the kernel names the tty ("ttyUSB0", "ttyS0"). A tty without
// a device in sysfs gives an empty name on an unknown bus.
TtyDriver lookupTtyDriver(const std::string& sysClassTty, const std::string& ttyName);

// The tty's own name for a device path: the last part of the path with every
// link resolved ("/dev/serial/by-id/usb-FTDI…" gives "ttyUSB0").
std::string ttyNameOf(const std::string& devicePath);

// Real serial ports under the given sysfs folder: ttys whose device has a
// driver, as "/dev/NAME", sorted.
std::vector<std::string> listSerialPorts(const std::string& sysClassTty = "/sys/class/tty");

// The device paths named in the console list file (e.g. "tty0 ttyS0" -> /dev/tty0, /dev/ttyS0).
std::vector<std::string> consoleDevices(const std::string& consoleActivePath);

}  // namespace platform
