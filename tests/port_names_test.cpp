/*
 * Tests how a port name typed by the user becomes a device path, and how ports and consoles are
 * found from sysfs-like files. The name mapping is checked from a plain table without touching the
 * disk. The listing and console tests build a small tree in a fresh temporary folder and pass its
 * paths in, so the machine's own ports have no influence on the result.
 */
#include "platform/serial/port_names.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/serial/tty_sysfs.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Builds the tree anew for each test and removes it afterwards. The driver folders exist only as
// targets for the links that addTty makes, so a driver name given to addTty needs a folder in
// SetUp, or its link would dangle.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "port_names_test.XXXXXX").string();
        // mkdtemp replaces the six X's inside the buffer, so it needs a writable string. `root` is
        // set only after it succeeds; on failure TearDown gets an empty path and removes nothing.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        classTty = root / "class" / "tty";
        fs::create_directories(classTty);
        fs::create_directories(root / "drivers" / "serial8250");
        fs::create_directories(root / "drivers" / "ftdi_sio");
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, so a cleanup problem
        // does not fail the test.
        fs::remove_all(root, ec);
    }
    // A tty entry; with a driver it is hardware, without one a virtual tty.
    void addTty(const std::string& name, const char* driver) {
        const fs::path dev = classTty / name;
        fs::create_directories(dev);
        if (!driver) return;
        fs::create_directories(dev / "device");
        fs::create_directory_symlink(root / "drivers" / driver, dev / "device" / "driver");
    }
    std::string file(const std::string& name, const std::string& contents) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to a reader.
        std::ofstream(root / name) << contents;
        return (root / name).string();
    }
    fs::path root, classTty;
};

// `out` null: a COM name that counts no port, refused as a usage error.
TEST(ResolvePortName, MapsComNumbersRefusesThoseOfNoPortAndLeavesEverythingElseAsGiven) {
    struct Case {
        const char* in;
        const char* out;
        const char* shown;
    };
    // COM numbers run from 1 to 9999 in any letter case, without leading zeros, and the device
    // number is one less: COM12 gives ttyS11. The eleven-digit number must be refused too, not
    // wrap round to a valid port. Text that is not exactly COM and digits passes unchanged,
    // including an empty name or one with a leading space.
    const Case cases[] = {
        {"COM1", "/dev/ttyS0", "COM1 (/dev/ttyS0)"},
        {"COM12", "/dev/ttyS11", "COM12 (/dev/ttyS11)"},
        {"com3", "/dev/ttyS2", "com3 (/dev/ttyS2)"},
        {"Com4", "/dev/ttyS3", "Com4 (/dev/ttyS3)"},
        {"COM99", "/dev/ttyS98", "COM99 (/dev/ttyS98)"},
        {"COM9999", "/dev/ttyS9998", "COM9999 (/dev/ttyS9998)"},
        {"COM0", nullptr, nullptr},
        {"COM01", nullptr, nullptr},
        {"COM00", nullptr, nullptr},
        {"COM10000", nullptr, nullptr},
        {"COM99999999999", nullptr, nullptr},
        {"COM", "COM", "COM"},
        {"COMx", "COMx", "COMx"},
        {"COM1x", "COM1x", "COM1x"},
        {"COM-1", "COM-1", "COM-1"},
        {" COM1", " COM1", " COM1"},
        {"sim", "sim", "sim"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"", "", ""},
        {"./COM1", "./COM1", "./COM1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.in + '"');
        if (!c.out) {
            try {
                resolvePortName(c.in);
                ADD_FAILURE() << "taken as a port";
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(std::string(e.what()),
                          "'" + std::string(c.in) + "' is not a port name: ports count from COM1 (/dev/ttyS0)");
            }
            // Both functions must refuse the same names; otherwise a message could show a device
            // for a name that cannot be opened.
            EXPECT_THROW(shownPortName(c.in), std::invalid_argument);
            // The refused rows hold null in `out` and `shown`, which must not reach the string
            // comparisons below.
            continue;
        }
        EXPECT_EQ(resolvePortName(c.in), c.out);
        EXPECT_EQ(shownPortName(c.in), c.shown);
    }
}

// Entries are added out of order on purpose. Plain text sorting would put ttyS10 before ttyS2; the
// expected order compares the number as a number within each prefix, and the prefixes
// alphabetically.
TEST_F(FakeSysfs, ListsOnlyTtysWithADriverInNumericOrder) {
    addTty("ttyS10", "serial8250");
    addTty("ttyS2", "serial8250");
    addTty("ttyS0", "serial8250");
    addTty("ttyUSB0", "ftdi_sio");
    addTty("tty0", nullptr);
    addTty("ptmx", nullptr);
    addTty("console", nullptr);
    // A device folder but no bound driver: not a usable port.
    fs::create_directories(classTty / "ttyS3" / "device");
    // Real sysfs entries are symlinks into /sys/devices.
    fs::create_directories(root / "devices" / "ttyACM0" / "device");
    fs::create_directory_symlink(root / "drivers" / "ftdi_sio", root / "devices" / "ttyACM0" / "device" / "driver");
    // The entry is itself a link, with the driver link one level further in, so the listing has to
    // follow both to find ttyACM0.
    fs::create_directory_symlink(root / "devices" / "ttyACM0", classTty / "ttyACM0");

    EXPECT_EQ(listSerialPorts(classTty.string()),
              (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0"}));
}

// A missing folder counts as no ports, not as an error: the call must return an empty list without
// throwing.
TEST_F(FakeSysfs, NoFolderOrAnEmptyOneListsNothing) {
    EXPECT_TRUE(listSerialPorts(classTty.string()).empty());
    EXPECT_TRUE(listSerialPorts((root / "missing").string()).empty());
}

TEST_F(FakeSysfs, ConsoleDevicesReadsEveryNameInTheList) {
    EXPECT_EQ(consoleDevices(file("a", "tty0 ttyS0\n")), (std::vector<std::string>{"/dev/tty0", "/dev/ttyS0"}));
    // Names may be split by newlines, blank lines, spaces or tabs, and the last needs no newline
    // after it. A slash inside a name stays: pts/3 becomes /dev/pts/3.
    EXPECT_EQ(consoleDevices(file("b", "ttyS1\n\n  ttyUSB0\tpts/3")),
              (std::vector<std::string>{"/dev/ttyS1", "/dev/ttyUSB0", "/dev/pts/3"}));
    EXPECT_TRUE(consoleDevices(file("c", "")).empty());
    EXPECT_TRUE(consoleDevices(file("d", "\n")).empty());
    EXPECT_TRUE(consoleDevices((root / "missing").string()).empty());
}

}  // namespace
}  // namespace platform
