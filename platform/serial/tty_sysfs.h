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

// A character device's number, as stat() gives it.
struct DeviceNumber {
    unsigned major = 0, minor = 0;
};

// The driver behind an opened tty: by its name in sysClassTty as above;
// where that says nothing (a renamed device node, a class entry without its
// device), from the device's own entry sysDevChar/MAJ:MIN, whatever its
// node is called; where sysfs says nothing at all (a sandbox without it),
// from the major number alone (driverOfMajor).
TtyDriver lookupTtyDriver(const std::string& sysClassTty, const std::string& ttyName, DeviceNumber number,
                          const std::string& sysDevChar = "/sys/dev/char");

// What the major number alone tells: 188 the usb-serial drivers and 166
// cdc_acm (USB adapters), 4 from minor 64 and 204 serial-core UARTs (ttyS,
// ttyAMA and the like), 136-143 and 3 pseudo-terminals; nothing else.
TtyDriver driverOfMajor(DeviceNumber number);

// The tty's own name for a device path: the last part of the path with every
// link resolved ("/dev/serial/by-id/usb-FTDI…" gives "ttyUSB0").
std::string ttyNameOf(const std::string& devicePath);

// Real serial ports under the given sysfs folder: ttys whose device has a
// driver, as "/dev/NAME", sorted.
std::vector<std::string> listSerialPorts(const std::string& sysClassTty = "/sys/class/tty");

// The device paths named in the console list file (e.g. "tty0 ttyS0" -> /dev/tty0, /dev/ttyS0).
std::vector<std::string> consoleDevices(const std::string& consoleActivePath);

}  // namespace platform
