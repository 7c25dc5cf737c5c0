#include "platform/serial/tty_sysfs.h"

#include <filesystem>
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

}  // namespace

TtyDriver lookupTtyDriver(const std::string& sysClassTty, const std::string& ttyName) {
    std::error_code ec;
    fs::path device = fs::canonical(fs::path(sysClassTty) / ttyName / "device", ec);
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

std::string ttyNameOf(const std::string& devicePath) {
    std::error_code ec;
    const fs::path resolved = fs::canonical(devicePath, ec);
    return (ec ? fs::path(devicePath) : resolved).filename().string();
}

}  // namespace platform
