#include "platform/serial/port_names.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

// "ttyS10" after "ttyS2": digit runs compare by value, so a listing reads the
// way a user counts ports.
bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            std::string_view na(a.data() + i, ei - i), nb(b.data() + j, ej - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;
}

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

std::vector<std::string> listSerialPorts(const std::string& sysClassTty) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(sysClassTty, ec), end;
    if (ec) return {};
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        // Virtual terminals and pseudo-terminals have no bound device driver;
        // hardware ports (and USB adapters) do.
        const fs::path driver = it->path() / "device" / "driver";
        std::error_code sec;
        if (fs::symlink_status(driver, sec).type() == fs::file_type::not_found) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), naturalLess);
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const auto& n : names) out.push_back("/dev/" + n);
    return out;
}

std::vector<std::string> consoleDevices(const std::string& consoleActivePath) {
    std::vector<std::string> out;
    std::ifstream in(consoleActivePath);
    if (!in) return out;
    std::string token;
    while (in >> token) out.push_back(token.front() == '/' ? token : "/dev/" + token);
    return out;
}

}  // namespace platform
