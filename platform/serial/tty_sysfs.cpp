#include "platform/serial/tty_sysfs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

// The last part of a link's target: a driver's or a bus's name.
std::string linkName(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string() : target.filename().string();
}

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

}  // namespace

namespace {

// The driver of a tty from its class entry (/sys/class/tty/NAME, or the
// entry /sys/dev/char/MAJ:MIN links to): its device's driver and bus.
TtyDriver driverOfEntry(const fs::path& entry) {
    std::error_code ec;
    fs::path device = fs::canonical(entry / "device", ec);
    if (ec) return {};
    std::string bus = linkName(device / "subsystem");
    std::string driver = linkName(device / "driver");
    if (bus == "serial-base") {
        // The serial core puts a port and a controller device of its own
        // between the tty and the hardware; the hardware's driver is the
        // one that says what the UART is.
        fs::path hardware = device;
        while (hardware.has_relative_path() && linkName(hardware / "subsystem") == "serial-base")
            hardware = hardware.parent_path();
        const std::string hardwareDriver = linkName(hardware / "driver");
        return {hardwareDriver.empty() ? driver : hardwareDriver, DriverBus::SerialCore};
    }
    if (bus == "usb-serial" || bus == "usb") return {driver, DriverBus::Usb};
    return {driver, DriverBus::Unknown};
}

bool saysNothing(const TtyDriver& d) { return d.name.empty() && d.bus == DriverBus::Unknown; }

}  // namespace

TtyDriver lookupTtyDriver(const std::string& sysClassTty, const std::string& ttyName) {
    return driverOfEntry(fs::path(sysClassTty) / ttyName);
}

TtyDriver driverOfMajor(DeviceNumber number) {
    switch (number.major) {
        case 188: return {"usb-serial", DriverBus::Usb};  // ttyUSB: every usb-serial driver
        case 166: return {"cdc_acm", DriverBus::Usb};     // ttyACM
        case 4:
            if (number.minor >= 64) return {"", DriverBus::SerialCore};  // ttyS (below 64: virtual consoles)
            return {};
        case 204: return {"", DriverBus::SerialCore};  // the low-density serial ports: ttyAMA, ttySAC, …
        case 3: return {"pty", DriverBus::Pty};        // legacy pty slaves
        default:
            if (number.major >= 136 && number.major <= 143) return {"pty", DriverBus::Pty};  // /dev/pts
            return {};
    }
}

TtyDriver lookupTtyDriver(const std::string& sysClassTty, const std::string& ttyName, DeviceNumber number,
                          const std::string& sysDevChar) {
    if (TtyDriver d = lookupTtyDriver(sysClassTty, ttyName); !saysNothing(d)) return d;
    const std::string id = std::to_string(number.major) + ":" + std::to_string(number.minor);
    if (TtyDriver d = driverOfEntry(fs::path(sysDevChar) / id); !saysNothing(d)) return d;
    return driverOfMajor(number);
}

std::string ttyNameOf(const std::string& devicePath) {
    std::error_code ec;
    const fs::path resolved = fs::canonical(devicePath, ec);
    return (ec ? fs::path(devicePath) : resolved).filename().string();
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
