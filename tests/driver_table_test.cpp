// The driver table (how a line change waits on each driver, and where the
// port warns), the lookup of a tty's driver in sysfs, and the port list
// built from both, on sysfs trees made up for the test.

#include "platform/serial/driver_table.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/serial/port_list.h"
#include "platform/serial/tty_sysfs.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Wait = LineChangeWait;
using Pacing = QueuePacing;

TEST(DriverTable, PicksTheWaitAndTheWarningByDriver) {
    struct Case {
        TtyDriver driver;
        PortKind kind;
        Wait wait;
        Pacing pacing;
        bool warns;
    };
    const Case cases[] = {
        // The serial core's UARTs: the live line status, counted queue.
        {{"serial8250", DriverBus::SerialCore}, PortKind::Uart, Wait::TransmitterEmpty, Pacing::QueueCount, false},
        {{"serial", DriverBus::Unknown}, PortKind::Uart, Wait::TransmitterEmpty, Pacing::QueueCount, false},
        {{"serial8250", DriverBus::Unknown}, PortKind::Uart, Wait::TransmitterEmpty, Pacing::QueueCount, false},
        {{"dw-apb-uart", DriverBus::Unknown}, PortKind::Uart, Wait::TransmitterEmpty, Pacing::QueueCount, false},
        {{"a-new-uart", DriverBus::SerialCore}, PortKind::Uart, Wait::TransmitterEmpty, Pacing::QueueCount, false},
        // USB drivers whose drain asks the chip: tcdrain, never the cached status.
        {{"ftdi_sio", DriverBus::Usb}, PortKind::UsbAdapter, Wait::Drain, Pacing::WireTime, false},
        {{"cp210x", DriverBus::Usb}, PortKind::UsbAdapter, Wait::Drain, Pacing::WireTime, false},
        {{"ftdi_sio", DriverBus::Unknown}, PortKind::UsbAdapter, Wait::Drain, Pacing::WireTime, false},
        // Drains that stop at the host, and every USB driver not known: a guard and a warning.
        {{"ch341-uart", DriverBus::Usb}, PortKind::UsbAdapter, Wait::DrainAndGuard, Pacing::WireTime, true},
        {{"ch341", DriverBus::Usb}, PortKind::UsbAdapter, Wait::DrainAndGuard, Pacing::WireTime, true},
        {{"pl2303", DriverBus::Usb}, PortKind::UsbAdapter, Wait::DrainAndGuard, Pacing::WireTime, true},
        {{"cdc_acm", DriverBus::Usb}, PortKind::UsbAdapter, Wait::DrainAndGuard, Pacing::WireTime, true},
        {{"option1", DriverBus::Usb}, PortKind::UsbAdapter, Wait::DrainAndGuard, Pacing::WireTime, true},
        {{"", DriverBus::Usb}, PortKind::UsbAdapter, Wait::DrainAndGuard, Pacing::WireTime, true},
        // A UART's name on a USB bus is some other driver of that name.
        {{"serial", DriverBus::Usb}, PortKind::UsbAdapter, Wait::DrainAndGuard, Pacing::WireTime, true},
        // No modem lines, no count of queued bytes.
        {{"pty", DriverBus::Pty}, PortKind::Pty, Wait::Drain, Pacing::WireTime, false},
        // Nothing known: as any serial port was driven before the table.
        {{"", DriverBus::Unknown}, PortKind::Unknown, Wait::TransmitterEmpty, Pacing::QueueCount, false},
        {{"mxser", DriverBus::Unknown}, PortKind::Unknown, Wait::TransmitterEmpty, Pacing::QueueCount, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver.name + " bus " + std::to_string(int(c.driver.bus)));
        const DriverWay way = driverWay(c.driver);
        EXPECT_EQ(way.kind, c.kind);
        EXPECT_EQ(way.wait, c.wait);
        EXPECT_EQ(way.pacing, c.pacing);
        EXPECT_EQ(way.ordered, !c.warns);
        EXPECT_EQ(lineOrderWarning("/dev/ttyUSB3", c.driver).empty(), !c.warns);
        if (c.wait == Wait::DrainAndGuard) {
            EXPECT_GT(way.chipFifoBytes, 0u) << "a guard of no bytes waits for nothing";
            EXPECT_LE(way.chipFifoBytes, 1024u) << "the guard must stay bounded";
        }
    }
}

TEST(DriverTable, TheWarningNamesDeviceAndDriverAndWhatToUseInstead) {
    const std::string w = lineOrderWarning("/dev/ttyUSB3", {"ch341-uart", DriverBus::Usb});
    for (const char* part : {"/dev/ttyUSB3", "ch341-uart", "cannot guarantee the order of line changes", "instead",
                             "16550", "FTDI", "CP210x"})
        EXPECT_NE(w.find(part), std::string::npos) << part << " in: " << w;
    EXPECT_EQ(w.find('\n'), std::string::npos) << "one line on stderr";
}

// A sysfs tree as the kernel lays it out: devices with a subsystem and a
// driver link, ttys in class/tty linking to their device.
class SysfsTree : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "driver_table_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        classTty = root / "class" / "tty";
        fs::create_directories(classTty);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void device(const std::string& path, const std::string& bus, const std::string& driver) {
        const fs::path dev = root / "devices" / path;
        fs::create_directories(dev);
        fs::create_directories(root / "bus" / bus / "drivers" / driver);
        fs::create_directory_symlink(root / "bus" / bus, dev / "subsystem");
        fs::create_directory_symlink(root / "bus" / bus / "drivers" / driver, dev / "driver");
    }
    void tty(const std::string& name, const std::string& devicePath) {
        const fs::path entry = classTty / name;
        fs::create_directories(entry);
        if (!devicePath.empty()) fs::create_directory_symlink(root / "devices" / devicePath, entry / "device");
    }
    std::string file(const std::string& name, const std::string& contents) {
        std::ofstream(root / name) << contents;
        return (root / name).string();
    }
    // The tree of a PC with a board COM port, two USB adapters and a modem.
    void machine() {
        // A kernel with the serial-base bus: port and controller devices of
        // the serial core between the tty and the pnp device of the UART.
        device("pnp0/00:04", "pnp", "serial");
        device("pnp0/00:04/00:04:0", "serial-base", "ctrl");
        device("pnp0/00:04/00:04:0/00:04:0.0", "serial-base", "port");
        tty("ttyS0", "pnp0/00:04/00:04:0/00:04:0.0");
        // An older kernel's placeholder port of the 8250 platform driver.
        device("platform/serial8250", "platform", "serial8250");
        tty("ttyS1", "platform/serial8250");
        device("pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0", "usb-serial", "ftdi_sio");
        tty("ttyUSB0", "pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0");
        device("pci0000:00/usb1/1-2/1-2:1.0/ttyUSB1", "usb-serial", "ch341-uart");
        tty("ttyUSB1", "pci0000:00/usb1/1-2/1-2:1.0/ttyUSB1");
        device("pci0000:00/usb1/1-3/1-3:1.0", "usb", "cdc_acm");
        tty("ttyACM0", "pci0000:00/usb1/1-3/1-3:1.0");
        tty("tty0", "");  // a virtual terminal: no device
    }
    fs::path root, classTty;
};

TEST_F(SysfsTree, TheDriverIsReadFromTheTtysDeviceAndItsBus) {
    machine();
    struct Case {
        const char* tty;
        TtyDriver driver;
    };
    const Case cases[] = {
        {"ttyS0", {"serial", DriverBus::SerialCore}},  // the hardware's driver, past the serial core's own
        {"ttyS1", {"serial8250", DriverBus::Unknown}},
        {"ttyUSB0", {"ftdi_sio", DriverBus::Usb}},
        {"ttyUSB1", {"ch341-uart", DriverBus::Usb}},
        {"ttyACM0", {"cdc_acm", DriverBus::Usb}},
        {"tty0", {"", DriverBus::Unknown}},
        {"ttyUSB9", {"", DriverBus::Unknown}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tty);
        EXPECT_EQ(lookupTtyDriver(classTty.string(), c.tty), c.driver);
    }
    EXPECT_EQ(lookupTtyDriver((root / "missing").string(), "ttyS0"), TtyDriver{});
    EXPECT_EQ(driverWay(lookupTtyDriver(classTty.string(), "ttyS0")).kind, PortKind::Uart);
    EXPECT_EQ(driverWay(lookupTtyDriver(classTty.string(), "ttyS1")).kind, PortKind::Uart);
}

TEST_F(SysfsTree, ALinkToTheDeviceNodeIsLookedUpByTheTtysOwnName) {
    const fs::path node = root / "dev" / "ttyUSB7";
    fs::create_directories(node.parent_path());
    std::ofstream(node) << "";
    fs::create_directories(root / "dev" / "serial" / "by-id");
    const fs::path link = root / "dev" / "serial" / "by-id" / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    fs::create_symlink(node, link);
    EXPECT_EQ(ttyNameOf(link.string()), "ttyUSB7");
    EXPECT_EQ(ttyNameOf("/dev/no-such-tty"), "no-such-tty");
}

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

}  // namespace
}  // namespace platform
