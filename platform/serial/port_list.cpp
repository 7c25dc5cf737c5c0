#include "platform/serial/port_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "platform/serial/port_names.h"
#include "platform/serial/tty_sysfs.h"

namespace platform {

namespace {

// A port of the serial core whose driver found no UART at its address (type
// 0, PORT_UNKNOWN): the 8250 driver keeps a few such placeholders, ttyS1 to
// ttyS3 on most PCs. It opens, and then every call on it fails.
bool isPlaceholderUart(const std::string& sysClassTty, const std::string& ttyName) {
    std::ifstream in(sysClassTty + "/" + ttyName + "/type");
    int type = -1;
    return in >> type && type == 0;
}

std::string refusalOf(const PortListSources& sources, const std::string& ttyName, bool console) {
    if (console) return "console, never opened";
    const std::string node = sources.devDir + "/" + ttyName;
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0) return "no device file " + node;
    if (isPlaceholderUart(sources.sysClassTty, ttyName)) return "no UART behind it (a placeholder of the driver)";
    const bool mayOpen =
        sources.mayOpen ? sources.mayOpen(node) : ::access(node.c_str(), R_OK | W_OK) == 0 || errno != EACCES;
    if (!mayOpen) return "no permission; add your user to the 'dialout' group, then log in again";
    return {};
}

}  // namespace

std::vector<PortDescription> describeSerialPorts(const PortListSources& sources) {
    const std::vector<std::string> consoles = consoleDevices(sources.consoleActivePath);
    std::vector<PortDescription> out;
    for (const std::string& device : listSerialPorts(sources.sysClassTty)) {
        const std::string ttyName = device.substr(device.rfind('/') + 1);
        PortDescription d;
        d.device = device;
        d.driver = lookupTtyDriver(sources.sysClassTty, ttyName);
        d.console = std::find(consoles.begin(), consoles.end(), device) != consoles.end();
        d.refusal = refusalOf(sources, ttyName, d.console);
        out.push_back(std::move(d));
    }
    return out;
}

PortListRow portListRow(const PortDescription& p) {
    const std::string driver = p.driver.name.empty() ? "?" : p.driver.name;
    const std::string kind = p.console ? "console" : kindName(driverWay(p.driver).kind);
    if (!p.refusal.empty()) return {p.device, driver, kind, "refused: " + p.refusal};
    return {p.device, driver, kind, guaranteeText(p.driver)};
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
        out += r.device + std::string(w[0] + 2 - r.device.size(), ' ');
        out += r.driver + std::string(w[1] + 2 - r.driver.size(), ' ');
        out += r.kind + std::string(w[2] + 2 - r.kind.size(), ' ');
        out += r.guarantee + "\n";
    }
    return out;
}

}  // namespace platform
