/*
 * Builds two independent reports from the file system. For ports, the console list is read once,
 * then each listed device is joined with its driver and run through refusalOf, which returns the
 * first obstacle it meets. For programs, the numeric folders under procDir are scanned and matched
 * by name. Neither keeps state between calls, so a result is a snapshot that may be outdated when
 * used.
 */
#include "platform/serial/port_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/serial/tty_sysfs.h"

namespace platform {

namespace {

// A port of the serial core whose driver found no UART at its address (type
// 0, PORT_UNKNOWN): the 8250 driver keeps a few such placeholders, ttyS1 to
// ttyS3 on most PCs. It opens, and then every call on it fails.
bool isPlaceholderUart(const std::string& sysClassTty, const std::string& ttyName) {
    // A missing or unreadable type file fails the extraction, so the port is not taken for a
    // placeholder.
    std::ifstream in(sysClassTty + "/" + ttyName + "/type");
    int type = -1;
    return in >> type && type == 0;
}

PortRefusal refusalOf(const PortListSources& sources, const std::string& ttyName, const std::string& node,
                      bool console) {
    if (console) return PortRefusal::Console;
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0) return PortRefusal::NoDeviceFile;
    if (isPlaceholderUart(sources.sysClassTty, ttyName)) return PortRefusal::PlaceholderUart;
    // errno is read only after access has failed; a failure other than EACCES, such as a read-only
    // file system, does not count as missing permission.
    const bool mayOpen =
        sources.mayOpen ? sources.mayOpen(node) : ::access(node.c_str(), R_OK | W_OK) == 0 || errno != EACCES;
    return mayOpen ? PortRefusal::None : PortRefusal::NoPermission;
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
        d.node = sources.devDir + "/" + ttyName;
        d.refusal = refusalOf(sources, ttyName, d.node, d.console);
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<std::string> runningPrograms(const std::vector<std::string>& names, const std::string& procDir) {
    std::vector<bool> found(names.size(), false);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(procDir, ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "comm");
        std::string comm;
        // A process may end between the listing and this read; it is then skipped.
        if (!std::getline(in, comm)) continue;
        // The kernel cuts comm to 15 characters, so a longer name in the list never matches.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (comm == names[i]) found[i] = true;
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (found[i]) out.push_back(names[i]);
    return out;
}

}  // namespace platform
