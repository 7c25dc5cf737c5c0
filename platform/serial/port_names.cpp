#include "platform/serial/port_names.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace platform {
namespace {

// "COM" and nothing but digits: meant as a port number, whether it counts a
// port or not. Anything else ("COMx", "./COM1") may well be a real path.
bool isComName(const std::string& name) {
    if (name.size() < 4) return false;
    for (int k = 0; k < 3; ++k)
        if (std::toupper(static_cast<unsigned char>(name[k])) != "COM"[k]) return false;
    return std::all_of(name.begin() + 3, name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string resolvePortName(const std::string& name) {
    if (!isComName(name)) return name;
    // A leading zero would make COM01 and COM1 one port under two names;
    // guessing at what was meant would open the wrong device.
    if (name[3] == '0' || name.size() > 7)
        throw std::invalid_argument("'" + name + "' is not a port name: ports count from COM1 (/dev/ttyS0)");
    const int number = std::stoi(name.substr(3));
    return "/dev/ttyS" + std::to_string(number - 1);
}

std::string shownPortName(const std::string& name) {
    const std::string path = resolvePortName(name);
    return path == name ? name : name + " (" + path + ")";
}

bool isFtdiPortName(std::string_view name) { return name == "ftdi" || name.starts_with("ftdi:"); }

std::string ftdiSerialOf(std::string_view name) {
    if (name == "ftdi") return {};
    if (!name.starts_with("ftdi:")) throw std::invalid_argument("'" + std::string(name) + "' is not an FTDI port name");
    const std::string_view serial = name.substr(5);
    if (serial.empty()) throw std::invalid_argument("'ftdi:' needs a serial number after the colon (or use ftdi)");
    return std::string(serial);
}

}  // namespace platform
