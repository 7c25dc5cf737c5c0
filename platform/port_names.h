#pragma once
#include <string>
#include <vector>

namespace platform {

// "COM1".."COMn" name /dev/ttyS0..; "sim" stays "sim"; anything else is a path used as given.
std::string resolvePortName(const std::string& name);

// Real serial ports under the given sysfs folder: ttys whose device has a
// driver, as "/dev/NAME", sorted.
std::vector<std::string> listSerialPorts(const std::string& sysClassTty = "/sys/class/tty");

// The device paths named in the console list file (e.g. "tty0 ttyS0" -> /dev/tty0, /dev/ttyS0).
std::vector<std::string> consoleDevices(const std::string& consoleActivePath);

}  // namespace platform
