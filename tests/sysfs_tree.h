#pragma once
// A sysfs tree as a test lays it out in a folder of its own: the ttys, their
// devices and drivers, the device files.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace platform {

namespace fs = std::filesystem;

// A sysfs tree as the kernel lays it out: devices with a subsystem and a
// driver link, ttys in class/tty linking to their device.
class SysfsTree : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "sysfs_tree.XXXXXX").string();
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

}  // namespace platform
