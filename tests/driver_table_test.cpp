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

#include "platform/serial/tty_sysfs.h"
#include "sysfs_tree.h"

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
        // Nothing known: no transmitter-empty status, which ftdi_sio answers
        // stale; tcdrain and a guard, and a warning.
        {{"", DriverBus::Unknown}, PortKind::Unknown, Wait::DrainAndGuard, Pacing::WireTime, true},
        {{"mxser", DriverBus::Unknown}, PortKind::Unknown, Wait::DrainAndGuard, Pacing::WireTime, true},
        // What the major number alone says (driverOfMajor).
        {{"usb-serial", DriverBus::Usb}, PortKind::UsbAdapter, Wait::DrainAndGuard, Pacing::WireTime, true},
        {{"", DriverBus::SerialCore}, PortKind::Uart, Wait::TransmitterEmpty, Pacing::QueueCount, false},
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

// An opened tty's driver where sysfs says less: by the tty's name, then by
// its device number's own entry (/sys/dev/char/MAJ:MIN), then by its major
// number alone; and the wait each gives.
TEST_F(SysfsTree, WithoutTheDriverLinkTheDeviceNumberFindsTheDriver) {
    machine();
    // The device's own entries, as /sys/dev/char has them.
    const fs::path devChar = root / "dev-char";
    fs::create_directories(devChar);
    fs::create_directory_symlink(classTty / "ttyUSB0", devChar / "188:0");
    fs::create_directory_symlink(classTty / "ttyACM0", devChar / "166:0");
    // A class entry whose device link is gone.
    tty("ttyUSB5", "");
    const std::string none = (root / "no-sysfs" / "class" / "tty").string();
    const std::string noDevChar = (root / "no-sysfs" / "dev" / "char").string();
    struct Case {
        const char* what;
        bool sysfs;       // the trees are there
        const char* tty;  // the node's name
        DeviceNumber number;
        TtyDriver driver;
        PortKind kind;
        Wait wait;
    } cases[] = {
        {"ttyS by its class entry",
         true,
         "ttyS0",
         {4, 64},
         {"serial", DriverBus::SerialCore},
         PortKind::Uart,
         Wait::TransmitterEmpty},
        {"a renamed node of an FTDI adapter, by its number's entry",
         true,
         "panel",
         {188, 0},
         {"ftdi_sio", DriverBus::Usb},
         PortKind::UsbAdapter,
         Wait::Drain},
        {"a renamed ttyACM",
         true,
         "modem",
         {166, 0},
         {"cdc_acm", DriverBus::Usb},
         PortKind::UsbAdapter,
         Wait::DrainAndGuard},
        {"a class entry without its device, by the major",
         true,
         "ttyUSB5",
         {188, 5},
         {"usb-serial", DriverBus::Usb},
         PortKind::UsbAdapter,
         Wait::DrainAndGuard},
        {"ttyUSB without sysfs",
         false,
         "ttyUSB0",
         {188, 0},
         {"usb-serial", DriverBus::Usb},
         PortKind::UsbAdapter,
         Wait::DrainAndGuard},
        {"ttyACM without sysfs",
         false,
         "ttyACM0",
         {166, 0},
         {"cdc_acm", DriverBus::Usb},
         PortKind::UsbAdapter,
         Wait::DrainAndGuard},
        {"ttyS without sysfs",
         false,
         "ttyS0",
         {4, 64},
         {"", DriverBus::SerialCore},
         PortKind::Uart,
         Wait::TransmitterEmpty},
        {"ttyAMA without sysfs",
         false,
         "ttyAMA0",
         {204, 64},
         {"", DriverBus::SerialCore},
         PortKind::Uart,
         Wait::TransmitterEmpty},
        {"a pts", false, "3", {136, 3}, {"pty", DriverBus::Pty}, PortKind::Pty, Wait::Drain},
        {"a virtual console's major", false, "tty1", {4, 1}, {}, PortKind::Unknown, Wait::DrainAndGuard},
        {"an unknown major", false, "ttyXR0", {250, 0}, {}, PortKind::Unknown, Wait::DrainAndGuard},
        {"an unknown major with its class entry",
         true,
         "ttyUSB9",
         {250, 0},
         {},
         PortKind::Unknown,
         Wait::DrainAndGuard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TtyDriver d = lookupTtyDriver(c.sysfs ? classTty.string() : none, c.tty, c.number,
                                            c.sysfs ? devChar.string() : noDevChar);
        EXPECT_EQ(d, c.driver) << d.name << " bus " << int(d.bus);
        EXPECT_EQ(driverWay(d).kind, c.kind);
        EXPECT_EQ(driverWay(d).wait, c.wait);
        EXPECT_NE(driverWay(d).wait == Wait::TransmitterEmpty, c.kind != PortKind::Uart)
            << "the transmitter-empty status only where a UART is known";
    }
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

}  // namespace
}  // namespace platform
