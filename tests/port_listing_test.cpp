// The words of --list-ports, from the facts the backends find: the serial
// ports of a sysfs tree, the FTDI chips, the simulated hardware.

#include "app/port_listing.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sysfs_tree.h"

namespace app {
namespace {

using platform::FtdiDeviceInfo;
using platform::PortDescription;
using platform::PortListSources;
using platform::SysfsTree;
namespace fs = std::filesystem;

// Every port the programs would refuse says so, and why, found without
// opening anything: the console, a placeholder UART, a device file missing
// or closed to this user.
TEST_F(SysfsTree, ThePortListShowsDriverKindAndGuaranteeAndWhatTheProgramsRefuse) {
    machine();
    // Placeholders of the 8250 driver: ttyS2 found no UART (type 0), ttyS3 a 16550A (type 4).
    device("platform/serial8250.1", "platform", "serial8250");
    tty("ttyS2", "platform/serial8250.1");
    file("class/tty/ttyS2/type", "0\n");
    tty("ttyS3", "platform/serial8250.1");
    file("class/tty/ttyS3/type", "4\n");
    device("pci0000:00/usb1/1-4/1-4:1.0/ttyUSB2", "usb-serial", "cp210x");
    tty("ttyUSB2", "pci0000:00/usb1/1-4/1-4:1.0/ttyUSB2");
    // The device files; none for ttyUSB2, and ttyUSB1 closed to this user.
    fs::create_directories(root / "dev");
    for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyUSB0", "ttyUSB1", "ttyACM0"})
        file("dev/" + std::string(name), "");
    PortListSources sources;
    sources.sysClassTty = classTty.string();
    sources.consoleActivePath = file("active", "tty0 ttyS0\n");
    sources.devDir = (root / "dev").string();
    std::vector<std::string> asked;
    sources.mayOpen = [&](const std::string& node) {
        asked.push_back(node);
        return node != sources.devDir + "/ttyUSB1";
    };
    const std::vector<PortDescription> ports = describeSerialPorts(sources);
    ASSERT_EQ(ports.size(), 8u) << "tty0 has no device";
    EXPECT_EQ(std::count(asked.begin(), asked.end(), sources.devDir + "/ttyS0"), 0) << "the console is not even asked";
    std::vector<PortListRow> rows;
    for (const PortDescription& p : ports) rows.push_back(portListRow(p));
    const std::string list = formatPortList(rows);
    auto lineOf = [&](const std::string& start) {
        const std::size_t at = list.find(start + " ");
        return at == std::string::npos ? std::string() : list.substr(at, list.find('\n', at) - at);
    };
    struct Case {
        const char* device;
        std::vector<const char*> parts;
    };
    const Case cases[] = {
        {"/dev/ttyS0", {"serial", "console", "refused: console, never opened"}},
        {"/dev/ttyS1", {"serial8250", "UART", "in order"}},
        {"/dev/ttyS2", {"serial8250", "UART", "refused: no UART behind it"}},
        {"/dev/ttyS3", {"serial8250", "UART", "in order"}},
        {"/dev/ttyUSB0", {"ftdi_sio", "USB adapter", "in order", "tcdrain"}},
        {"/dev/ttyUSB1", {"ch341-uart", "USB adapter", "refused: no permission", "'dialout' group"}},
        {"/dev/ttyUSB2", {"cp210x", "USB adapter", "refused: no device file", "/ttyUSB2"}},
        {"/dev/ttyACM0", {"cdc_acm", "USB adapter", "NOT guaranteed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const std::string line = lineOf(c.device);
        ASSERT_FALSE(line.empty()) << list;
        for (const char* part : c.parts) EXPECT_NE(line.find(part), std::string::npos) << part << " in: " << line;
    }
    EXPECT_EQ(lineOf("/dev/tty0"), "");
    // The columns line up: every guarantee starts at the same place.
    const std::size_t column = lineOf("/dev/ttyS0").find("refused:");
    EXPECT_EQ(lineOf("/dev/ttyACM0").find("order of line changes"), column);
    EXPECT_EQ(lineOf("/dev/ttyS1").find("line changes kept"), column);
}

TEST(FtdiListing, NamesEachChipAsThePortToGive) {
    std::vector<FtdiDeviceInfo> devices(3);
    devices[0] = {1, 4, "FT232R", "FTDI", "FT232R USB UART", "A50285BI", true};
    devices[1] = {1, 7, "FT232H", "", "", "", true};
    devices[2] = {2, 3, "FT232R", "", "", "", false};
    const std::vector<PortListRow> rows = ftdiPortListRows(devices);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].device, "ftdi:A50285BI");
    EXPECT_EQ(rows[0].driver, "libftdi");
    EXPECT_EQ(rows[0].kind, "FTDI bit-bang");
    EXPECT_EQ(rows[0].guarantee,
              "FT232R, FT232R USB UART (USB bus 1, device 4): line changes in order by construction, at the full rate");
    EXPECT_EQ(rows[1].device, "-") << "without a serial number only the first chip has a name";
    EXPECT_NE(rows[1].guarantee.find("reachable only as the first (--port ftdi)"), std::string::npos);
    EXPECT_EQ(rows[2].device, "-");
    EXPECT_EQ(rows[2].guarantee,
              "FT232R (USB bus 2, device 3): no permission to read it; see the udev rule in the README");
    EXPECT_TRUE(ftdiPortListRows({}).empty());
}

}  // namespace
}  // namespace app

namespace app {
namespace {

using platform::SysfsTree;
namespace fs = std::filesystem;

// The programs that take or probe serial ports, found by their names under
// a /proc of the test's own, and what the list then says.
TEST_F(SysfsTree, ModemManagerAndBrlttyRunningAreNamedWithWhatToDo) {
    const fs::path proc = root / "proc";
    auto process = [&](const std::string& pid, const std::string& comm) {
        fs::create_directories(proc / pid);
        std::ofstream(proc / pid / "comm") << comm << "\n";
    };
    process("1", "systemd");
    process("812", "ModemManager");
    process("813", "ModemManager");
    process("1200", "brltty");
    fs::create_directories(proc / "self");
    fs::create_directories(proc / "sys");
    EXPECT_EQ(platform::runningPrograms({"ModemManager", "brltty", "minicom"}, proc.string()),
              (std::vector<std::string>{"ModemManager", "brltty"}));
    EXPECT_TRUE(platform::runningPrograms({"ModemManager"}, (root / "no-proc").string()).empty());
    const std::string note = app::otherPortUsersNote({"ModemManager", "brltty"});
    for (const char* part : {"ModemManager is running", "ENV{ID_MM_DEVICE_IGNORE}=\"1\"", "udevadm control --reload",
                             "brltty is running", "CH340", "apt remove brltty"})
        EXPECT_NE(note.find(part), std::string::npos) << part << " in: " << note;
    EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 2);
    EXPECT_EQ(app::otherPortUsersNote({}), "");
}

}  // namespace
}  // namespace app
