/*
 * Builds the port table in three stages: each listed device is described, each description becomes
 * a row, and the rows are padded into columns.
 */
#include "platform/port_list.h"

#include <algorithm>

#include "platform/port_names.h"
#include "platform/tty_sysfs.h"

namespace platform {

std::vector<PortDescription> describeSerialPorts(const std::string& sysClassTty, const std::string& consoleActivePath) {
    const std::vector<std::string> consoles = consoleDevices(consoleActivePath);
    std::vector<PortDescription> out;
    for (const std::string& device : listSerialPorts(sysClassTty)) {
        PortDescription d;
        d.device = device;
        // The lookup takes the bare name, "ttyUSB0" from "/dev/ttyUSB0"; without a slash, npos + 1
        // wraps to 0 and the whole string is used.
        d.driver = lookupTtyDriver(sysClassTty, device.substr(device.rfind('/') + 1));
        d.console = std::find(consoles.begin(), consoles.end(), device) != consoles.end();
        out.push_back(std::move(d));
    }
    return out;
}

PortListRow portListRow(const PortDescription& p) {
    // The console mark outranks the driver, whose kind and guarantee are not asked for.
    if (p.console)
        return {p.device, p.driver.name.empty() ? "?" : p.driver.name, "console", "the system console: refused"};
    return {p.device, p.driver.name.empty() ? "?" : p.driver.name, kindName(driverWay(p.driver).kind),
            guaranteeText(p.driver)};
}

std::string formatPortList(const std::vector<PortListRow>& rows) {
    std::size_t w[3] = {0, 0, 0};
    for (const PortListRow& r : rows) {
        w[0] = std::max(w[0], r.device.size());
        w[1] = std::max(w[1], r.driver.size());
        w[2] = std::max(w[2], r.kind.size());
    }
    std::string out;
    for (const PortListRow& r : rows) {
        // No width is below its cell's size, so the subtraction cannot wrap: beside "/dev/ttyUSB0"
        // (12), "/dev/ttyS0" (10) gets 12 + 2 - 10 = 4 spaces.
        out += r.device + std::string(w[0] + 2 - r.device.size(), ' ');
        out += r.driver + std::string(w[1] + 2 - r.driver.size(), ' ');
        out += r.kind + std::string(w[2] + 2 - r.kind.size(), ' ');
        out += r.guarantee + "\n";
    }
    return out;
}

}  // namespace platform
