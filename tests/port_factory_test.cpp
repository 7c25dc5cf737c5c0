// The port a name on the command line stands for. Nothing here opens a tty:
// a TtyPort is only made, never opened.

#include "app/port_factory.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/tty_port.h"
#include "sim/adapters.h"

using platform::kMillisecond;

TEST(PortFactory, EachNameGivesItsKindOfPortUnopened) {
    struct Case {
        const char* name;
        bool simulated;
    } cases[] = {{"COM1", false}, {"/dev/ttyUSB0", false}, {"sim", true}, {"sim:flood=100", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::VirtualClock clock;
        const app::OpenedPort opened = app::openPort(c.name, clock);
        ASSERT_TRUE(opened.port);
        EXPECT_FALSE(opened.port->isOpen());
        EXPECT_EQ(opened.simulated != nullptr, c.simulated);
        if (c.simulated)
            EXPECT_EQ(opened.simulated, opened.port.get());
        else
            EXPECT_NE(dynamic_cast<platform::TtyPort*>(opened.port.get()), nullptr);
    }
}

TEST(PortFactory, TheSimulatedPortCarriesTheFaultsOfItsName) {
    platform::VirtualClock clock;
    clock.waitUntil(5 * kMillisecond);  // the unplug counts from when the port is made
    const app::OpenedPort opened = app::openPort("sim:unplug-after=2ms,flood=11520", clock);
    EXPECT_EQ(opened.sim.floodBytesPerSecond, 11520);
    opened.port->open("115200,N,8,1");
    opened.port->setRts(true);
    clock.waitUntil(6 * kMillisecond);
    EXPECT_NO_THROW(opened.port->setRts(false));
    clock.waitUntil(7 * kMillisecond);
    EXPECT_THROW(opened.port->setRts(true), platform::PortError);
}

TEST(PortFactory, ANameItCannotReadIsRefusedBeforeAnyPortIsMade) {
    for (const char* name : {"sim:bogus", "COM0", "COM01"}) {
        SCOPED_TRACE(name);
        platform::VirtualClock clock;
        try {
            app::openPort(name, clock);
            ADD_FAILURE() << "a port was made";
        } catch (const std::invalid_argument& e) {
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

TEST(PortFactory, AnAdapterNameGivesTheTtyPortOnThatModelWithTheChipsLineForTheDevices) {
    for (std::string_view adapter : sim::kAdapterNames) {
        SCOPED_TRACE(adapter);
        platform::VirtualClock clock;
        std::vector<std::string> warnings;
        const app::OpenedPort opened = app::openPort("sim:adapter=" + std::string(adapter) + ",unplug-after=20ms",
                                                     clock, [&](const std::string& w) { warnings.push_back(w); });
        auto* tty = dynamic_cast<platform::TtyPort*>(opened.port.get());
        ASSERT_NE(tty, nullptr);
        ASSERT_NE(opened.simulated, nullptr);
        EXPECT_EQ(opened.port->deviceName(), "sim:adapter=" + std::string(adapter));
        opened.port->open("115200,N,8,1");
        EXPECT_TRUE(opened.simulated->isOpen()) << "the devices hang on the line the port drives";
        EXPECT_EQ(warnings.size(), adapter == "ch341" ? 1u : 0u);
        opened.port->setDtr(true);
        EXPECT_TRUE(opened.simulated->levels().dtr);
        clock.waitUntil(25 * kMillisecond);
        EXPECT_THROW(opened.port->setDtr(false), platform::PortError) << "the unplug applies to the adapter's line";
    }
}
