/*
 * Checks how a simulated port's name is turned into fault and adapter options. Names that parse
 * are compared field by field; the others must raise std::invalid_argument with the whole name in
 * its message, so that a user can see what was refused.
 */
#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include <stdexcept>

using platform::kMillisecond;
using platform::kSecond;
using sim::parseSimOptions;

TEST(SimOptions, ReadsTheFaultsToInject) {
    struct Case {
        const char* port;
        // Nanoseconds, so 250us becomes 250'000; -1 means the device stays plugged in.
        platform::Nanos unplugAfter;
        double flood;
        const char* adapter = "";
    } cases[] = {
        {"sim", -1, 0},
        {"sim:unplug-after=2s", 2 * kSecond, 0},
        {"sim:unplug-after=500ms", 500 * kMillisecond, 0},
        {"sim:flood=11520", -1, 11520},
        {"sim:unplug-after=250us,flood=100", 250'000, 100},
        {"sim:adapter=16550", -1, 0, "16550"},
        {"sim:adapter=ftdi", -1, 0, "ftdi"},
        {"sim:adapter=ch341,unplug-after=2s", 2 * kSecond, 0, "ch341"},
        {"sim:flood=10,adapter=cp210x", -1, 10, "cp210x"},
        {"sim:adapter=ft232r-bitbang", -1, 0, "ft232r-bitbang"},
        {"sim:unplug-after=2s,adapter=ft232r-bitbang", 2 * kSecond, 0, "ft232r-bitbang"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_TRUE(sim::isSimulatedPortName(c.port));
        auto o = parseSimOptions(c.port);
        EXPECT_EQ(o.unplugAfter, c.unplugAfter);
        EXPECT_EQ(o.floodBytesPerSecond, c.flood);
        EXPECT_EQ(o.adapter, c.adapter);
    }
}

TEST(SimOptions, RefusesWhatItCannotReadNamingTheText) {
    // Some of these are near misses of accepted names: a time needs its unit, adapter names are
    // case-sensitive, and ft232r-bitbang is accepted alone but not together with flood.
    // 9999999999s is about 1e19 ns, beyond the 9.2e18 a signed 64-bit count can hold.
    for (const char* port : {"sim:", "sim:bogus", "sim:bogus=1", "sim:unplug-after=2", "sim:unplug-after=s",
                             "sim:unplug-after=-1s", "sim:flood=0", "sim:flood=abc", "sim:flood=1e9", "sim:flood=5,",
                             "sim:unplug-after=9999999999s", "sim:adapter=", "sim:adapter=pl2303", "sim:adapter=FTDI",
                             "sim:adapter=ftdi2", "sim:adapter=ft232r", "sim:adapter=ft232r-bitbang,flood=100"}) {
        SCOPED_TRACE(port);
        try {
            parseSimOptions(port);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(port), std::string::npos) << e.what();
        }
    }
    // No failure is recorded here if nothing is thrown, because the loop above already demands the
    // refusal of this name; this part looks at the list of choices in the message.
    try {
        parseSimOptions("sim:adapter=pl2303");
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("16550|ftdi|cp210x|ch341"), std::string::npos) << e.what();
    }
    // Starting with "sim" is not enough to be a simulated port.
    EXPECT_FALSE(sim::isSimulatedPortName("simulator"));
    EXPECT_FALSE(sim::isSimulatedPortName("/dev/sim"));
}
