#pragma once
#include <string>
#include <string_view>

namespace platform {

// "COMn" (any case) is /dev/ttyS(n-1): COM1 is /dev/ttyS0. "COM" and digits
// that count no port ("COM0", "COM01", more than four digits) throw
// std::invalid_argument, a usage error. "sim" stays "sim"; anything else is a
// path used as given.
std::string resolvePortName(const std::string& name);

// A COM name is shown with the device it stands for: "COM99 (/dev/ttyS98)";
// any other name as it is.
std::string shownPortName(const std::string& name);

// "ftdi" (the first FTDI chip found) or "ftdi:SERIAL" (the one with that
// serial number): an FTDI chip in bit-bang mode.
bool isFtdiPortName(std::string_view name);
// The serial number asked for; empty for "ftdi". Throws std::invalid_argument
// for "ftdi:" with nothing after it.
std::string ftdiSerialOf(std::string_view name);

}  // namespace platform
