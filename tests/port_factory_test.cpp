// The port a name on the command line stands for. Nothing here opens a tty:
// a TtyPort is only made, never opened.

#include "app/port_factory.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ftdi/ftdi_bitbang_port.h"
#include "platform/serial/tty_port.h"
#include "sim/adapters.h"
#include "sim/ft232r_bitbang_chip.h"

using platform::kMillisecond;

// The kind is told by dynamic_cast on the port and by the two simulation pointers. Both are set
// for a simulated UART, only `simulated` for the bit-bang chip, and neither for real hardware, so
// callers can test them for null.
TEST(PortFactory, EachNameGivesItsKindOfPortUnopened) {
    enum Kind { Tty, Uart, Chip, Ftdi };
    struct Case {
        const char* name;
        Kind kind;
    } cases[] = {{"COM1", Tty},
                 {"/dev/ttyUSB0", Tty},
                 {"sim", Uart},
                 {"sim:flood=100", Uart},
                 {"sim:adapter=ft232r-bitbang", Chip},
                 {"sim:unplug-after=2s,adapter=ft232r-bitbang", Chip},
                 {"ftdi", Ftdi},
                 {"ftdi:A50285BI", Ftdi}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::VirtualClock clock;
        const app::OpenedPort opened = app::openPort(c.name, clock);
        ASSERT_TRUE(opened.port);
        EXPECT_FALSE(opened.port->isOpen());
        EXPECT_EQ(opened.simulated != nullptr, c.kind == Uart || c.kind == Chip);
        EXPECT_EQ(opened.simulatedUart != nullptr, c.kind == Uart);
        switch (c.kind) {
            case Tty: EXPECT_NE(dynamic_cast<platform::TtyPort*>(opened.port.get()), nullptr); break;
            case Uart:
                // The port itself is the simulated UART here, so all three pointers must lead to
                // one object, not to a copy.
                EXPECT_EQ(opened.simulatedUart, opened.port.get());
                EXPECT_EQ(opened.simulated, opened.simulatedUart);
                break;
            case Chip:
                ASSERT_NE(dynamic_cast<platform::FtdiBitBangPort*>(opened.port.get()), nullptr);
                // For the chip, the simulation sits behind the port as its device. The static_cast
                // is sound only because the assertion above has proved the port's type and ends
                // the test otherwise.
                EXPECT_EQ(opened.simulated, dynamic_cast<sim::Ft232rBitBangChip*>(
                                                &static_cast<platform::FtdiBitBangPort&>(*opened.port).device()));
                break;
            case Ftdi:
                ASSERT_NE(dynamic_cast<platform::FtdiBitBangPort*>(opened.port.get()), nullptr);
                EXPECT_EQ(opened.port->deviceName(), c.name);
                break;
        }
    }
}

TEST(PortFactory, TheSimulatedPortCarriesTheFaultsOfItsName) {
    platform::VirtualClock clock;
    // Made at 5 ms with unplug-after=2ms, the port must fail from 7 ms on. Counted from the
    // clock's zero it would be gone at 2 ms, and the calls before the 6 ms check would already
    // fail.
    clock.waitUntil(5 * kMillisecond);  // the unplug counts from when the port is made
    const app::OpenedPort opened = app::openPort("sim:unplug-after=2ms,flood=11520", clock);
    EXPECT_EQ(opened.sim.floodBytesPerSecond, 11520);
    opened.port->open("115200,N,8,1");
    opened.port->setRts(true);
    clock.waitUntil(6 * kMillisecond);
    EXPECT_NO_THROW(opened.port->setRts(false));
    clock.waitUntil(7 * kMillisecond);
    // The limit is inclusive: the call at exactly 7 ms fails, while the one at 6 ms went through.
    EXPECT_THROW(opened.port->setRts(true), platform::PortError);
}

TEST(PortFactory, ANameItCannotReadIsRefusedBeforeAnyPortIsMade) {
    // The flood and the bit-bang adapter are each accepted on their own in the tests above; only
    // the two together are refused.
    for (const char* name :
         {"sim:bogus", "COM0", "COM01", "sim:adapter=bogus", "sim:adapter=ft232r-bitbang,flood=100", "ftdi:"}) {
        SCOPED_TRACE(name);
        platform::VirtualClock clock;
        try {
            app::openPort(name, clock);
            ADD_FAILURE() << "a port was made";
        } catch (const std::invalid_argument& e) {
            // The message must quote the whole name as typed, in single quotes, so that the user
            // sees which argument was wrong.
            EXPECT_NE(std::string(e.what()).find(std::string("'") + name + "'"), std::string::npos) << e.what();
        }
    }
}

// A COM name is shown with its device in every message; a path as it is.
// The device is not there, so nothing is opened.
TEST(PortFactory, AComNameIsShownWithTheDeviceItStandsFor) {
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {{"COM9999", "COM9999 (/dev/ttyS9998)"}, {"/nonexistent/ttyUSB0", "/nonexistent/ttyUSB0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::VirtualClock clock;
        const app::OpenedPort opened = app::openPort(c.name, clock);
        EXPECT_EQ(opened.port->deviceName(), c.shown);
    }
}

// Unlike plain "sim", these names put a real TtyPort in front of the simulated line. The port
// under test and the simulated UART are therefore two objects, and the test drives the first and
// looks at the second.
TEST(PortFactory, AnAdapterNameGivesTheTtyPortOnThatModelWithTheChipsLineForTheDevices) {
    for (std::string_view adapter : sim::kAdapterNames) {
        SCOPED_TRACE(adapter);
        platform::VirtualClock clock;
        std::vector<std::string> warnings;
        // The callback holds a reference to `warnings`, which is declared before `opened` and so
        // outlives the port.
        const app::OpenedPort opened = app::openPort("sim:adapter=" + std::string(adapter) + ",unplug-after=20ms",
                                                     clock, [&](const std::string& w) { warnings.push_back(w); });
        auto* tty = dynamic_cast<platform::TtyPort*>(opened.port.get());
        ASSERT_NE(tty, nullptr);
        ASSERT_NE(opened.simulated, nullptr);
        ASSERT_EQ(opened.simulated, opened.simulatedUart) << "the chip's UART, with a receive line to flood";
        // The shown name keeps the adapter but drops the fault: the unplug-after option is not
        // part of it.
        EXPECT_EQ(opened.port->deviceName(), "sim:adapter=" + std::string(adapter));
        opened.port->open("115200,N,8,1");
        EXPECT_TRUE(opened.simulatedUart->isOpen()) << "the devices hang on the line the port drives";
        // Counted after open, so a warning given either while making or while opening the port is
        // included. The two models that warn are the ones --check-port finds unable to guarantee
        // the order.
        EXPECT_EQ(warnings.size(), adapter == "ch341" || adapter == "cdc-acm" ? 1u : 0u);
        opened.port->setDtr(true);
        EXPECT_TRUE(opened.simulated->levels().dtr);
        // 25 ms is past the 20 ms unplug. The same call worked just before, so the failure comes
        // from the elapsed time and not from the setup.
        clock.waitUntil(25 * kMillisecond);
        EXPECT_THROW(opened.port->setDtr(false), platform::PortError) << "the unplug applies to the adapter's line";
    }
}
