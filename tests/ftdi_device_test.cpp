// libftdi's side without a chip: the tick rate asked for, what a user reads
// when a chip cannot be opened, and how --list-ports shows the chips.

#include "platform/ftdi/libftdi_device.h"

#include <gtest/gtest.h>

#include <libusb.h>

#include "platform/ftdi/ftdi_bitbang_clock.h"

using platform::PortError;

TEST(FtdiBitBangClock, AsksLibftdiForAQuarterOfTheGeneratorRateAndTicksAtItsMultiple) {
    struct Case {
        double ticks;
        bool highSpeed;
        int argument;
        double actual;
    } cases[] = {
        // 460800 ticks: the generator at 28800 baud = 3 MHz / 104.125, ticking 16 times that.
        {460800, false, 7200, 16 * 3e6 / 104.125},
        // 38400 ticks (9600 baud, four ticks a bit): 2400 baud = 3 MHz / 1250 exactly.
        {38400, false, 600, 38400},
        // An H chip: 12 MHz reference, five ticks a generator period.
        {460800, true, 23040, 5 * 12e6 / 130.25},
        {1e6, false, 15625, 1e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ticks << (c.highSpeed ? " H" : ""));
        const platform::FtdiBitBangRate r = platform::ftdiBitBangRate(c.ticks, c.highSpeed);
        EXPECT_EQ(r.libftdiBaudrate, c.argument);
        EXPECT_NEAR(r.ticksPerSecond, c.actual, 1e-6 * c.actual);
    }
    EXPECT_EQ(platform::ftdiBitBangRate(100, false).ticksPerSecond, 0) << "below the largest divisor";
    EXPECT_EQ(platform::ftdiBitBangRate(60e6, false).ticksPerSecond, 0) << "above the reference";
}

TEST(FtdiOpenError, SaysWhatTheUserCanDo) {
    struct Case {
        int ftdiCode;
        int libusbCode;
        PortError::Kind kind;
        const char* says;
    } cases[] = {
        {-4, LIBUSB_ERROR_ACCESS, PortError::Kind::Permission, "udev rule"},
        {-8, 0, PortError::Kind::Permission, "udev rule"},
        {-4, LIBUSB_ERROR_NO_DEVICE, PortError::Kind::NotFound, "unplugged"},
        {-5, 0, PortError::Kind::Busy, "ftdi_sio"},
        {-3, 0, PortError::Kind::Busy, "/dev/ttyUSB"},
        {-6, 0, PortError::Kind::Io, "replug"},
        {-4, LIBUSB_ERROR_IO, PortError::Kind::Other, "cannot be opened"},
        {-99, 0, PortError::Kind::Other, "libftdi error -99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ftdiCode << " / " << c.libusbCode);
        const PortError e = platform::ftdiOpenError("ftdi", "USB bus 1, device 5", c.ftdiCode, c.libusbCode);
        EXPECT_EQ(e.kind(), c.kind);
        const std::string text = e.what();
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_EQ(text.rfind("ftdi: the FTDI device (USB bus 1, device 5)", 0), 0u) << text;
    }
}
