// The bit-bang port: when its states travel, how it opens, limits and
// closes, and the order of the line on the simulated chip.

#include "platform/ftdi/ftdi_bitbang_port.h"

#include <gtest/gtest.h>

#include "bitbang_line.h"
#include "panel/panel_link.h"
#include "panel_bench.h"
#include "platform/serial/port_names.h"
#include "sim/panel_device.h"

using platform::FtdiBitBangPort;
using platform::LineEvent;
using platform::Nanos;
using platform::PortError;
using platform::Wire;
using testing_support::RecordingChip;

namespace {

// Four ticks a bit unless a test says otherwise, so that a frame is 40 states.
struct RecordedPort {
    explicit RecordedPort(int ticksPerBit = 4, std::function<void(const std::string&)> warn = {}) {
        auto c = std::make_unique<RecordingChip>();
        // The raw pointer is taken before the move, because ownership of the chip goes to the
        // port. The tests use it to look at what the port told the chip, and it may be used only
        // while the port lives.
        chip = c.get();
        port = std::make_unique<FtdiBitBangPort>(std::move(c), FtdiBitBangPort::Options{ticksPerBit, std::move(warn)});
    }
    RecordingChip* chip;
    std::unique_ptr<FtdiBitBangPort> port;
};

}  // namespace

// The pins are bits of each state byte: 0x15 is bits 0, 2 and 4, which are TXD, RTS and DTR. A
// high pin means mark on TXD but released on RTS and DTR, so the same value serves as the output
// mask and as the idle state.
TEST(FtdiBitBangPort, OpensTheChipWithTxdRtsDtrAsOutputsIdleAndFourTicksABit) {
    RecordedPort r;
    r.port->open("115200,N,8,1");
    EXPECT_TRUE(r.port->isOpen());
    EXPECT_EQ(r.chip->outputs, 0x15);
    EXPECT_EQ(r.chip->idle, 0x15) << "TXD at mark, RTS and DTR released";
    // The generator divides a fixed reference, so it can only come near the rate asked for. At 16
    // ticks a baud, 16 * 3 MHz / 104.125 is about 460984 ticks a second against 460800, 0.04 %
    // fast and inside the tolerance.
    EXPECT_NEAR(r.port->ticksPerSecond() / (4 * 115200.0), 1, 0.001);
    // A frame of N,8,1 is ten bits (start, eight data, stop), and at four ticks a bit that makes
    // the 40 states.
    EXPECT_EQ(r.chip->inFlightLimit, FtdiBitBangPort::kInFlightFrames * 40);
    EXPECT_EQ(r.chip->timedState, 0x15) << "the clock is timed on idle states: nothing moves on the wires";
    EXPECT_EQ(r.chip->reproduced.baud, 115200) << "the simulated line shows the rate the states stand for";
    EXPECT_TRUE(r.chip->writes.empty()) << "nothing is sent at open";
    EXPECT_EQ(r.port->deviceName(), "rec");
}

TEST(FtdiBitBangPort, AFramedTransferGoesToTheChipWholeWhenDtrIsReleased) {
    RecordedPort r;
    platform::VirtualEventPump pump;
    panel::PanelLink link(*r.port, pump);
    link.open();
    link.frame.columnIndex = 2;
    link.frame.rowFlags = panel::decodeColumn(0x01);
    link.CommOut();
    // While DTR is asserted the states are held back, even when the link reads the port. The
    // release of DTR then sends them in one write.
    ASSERT_EQ(r.chip->writes.size(), 1u) << "the drain's reads do not split the transfer";
    // 14 frames and two bit times before the first (the open's RTS and DTR
    // on one tick, then RTS for bit 0, a bit time after the open's RTS);
    // every other line change lands in the stop bit of the byte before it.
    const auto& w = r.chip->writes[0];
    EXPECT_EQ(w.size(), 14u * 40u + 8u);
    // 0x11 is the idle 0x15 with bit 2 cleared. RTS is low, which is asserted, for the set bit of
    // row 0, while DTR and TXD are high again.
    EXPECT_EQ(w.back(), 0x11) << "it ends with DTR released, RTS at row 0's bit";
    link.frame.rowFlags = panel::decodeColumn(0x7F);
    link.CommOut();
    ASSERT_EQ(r.chip->writes.size(), 2u) << "one USB write a column";
}

TEST(FtdiBitBangPort, OutsideAFramedTransferBytesGoWhenTheProgramReads) {
    RecordedPort r;
    r.port->open("9600,N,8,1");
    // DTR was never asserted here, so no release will come to send the byte. The read is what
    // pushes it out.
    r.port->output(0x55);
    EXPECT_TRUE(r.chip->writes.empty());
    EXPECT_EQ(r.port->input(), "") << "bit-bang mode has no receive line";
    ASSERT_EQ(r.chip->writes.size(), 1u);
    // The count of states depends on the ticks a bit and not on the baud rate, so a frame is 40
    // states at 9600 baud as it is at 115200.
    EXPECT_EQ(r.chip->writes[0].size(), 40u);
    EXPECT_EQ(r.port->inBufferCount(), 0u);
    EXPECT_EQ(r.chip->writes.size(), 1u) << "nothing new, nothing sent";
}

TEST(FtdiBitBangPort, ALongRunWithoutReadsGoesInChunksOfTheInFlightLimit) {
    RecordedPort r;
    r.port->open("115200,N,8,1");
    // Asserting DTR opens a transfer, which holds the bytes back. With no read and no release in
    // this test, the limit is the one thing left that can cause a write.
    r.port->setDtr(true);
    const std::vector<std::uint8_t> bytes(500, 0xFF);  // 20000 states
    r.port->output(bytes);
    // This is a lower bound because the tail of the 20000 states may still be waiting in the port
    // when the test looks.
    ASSERT_GE(r.chip->writes.size(), 9u);
    // The one frame above the limit leaves room for a chunk that passes it by the 40 states of a
    // byte.
    for (const auto& w : r.chip->writes) EXPECT_LE(w.size(), (FtdiBitBangPort::kInFlightFrames + 1) * 40);
}

TEST(FtdiBitBangPort, TheOutputQueueLimitBoundsTheStatesInFlightAcrossReopening) {
    RecordedPort r;
    // The limit is set on a closed port and must be remembered until open, where the settings give
    // the frame length that turns bytes into states.
    r.port->setOutputQueueLimit(1);
    r.port->open("9600,N,8,1");
    EXPECT_EQ(r.chip->inFlightLimit, 40u) << "one frame of four ticks a bit";
    r.port->setOutputQueueLimit(0);
    EXPECT_EQ(r.chip->inFlightLimit, 40u) << "a byte always gets through";
    r.port->setOutputQueueLimit(100000);
    EXPECT_EQ(r.chip->inFlightLimit, FtdiBitBangPort::kInFlightFrames * 40);
    r.port->setOutputQueueLimit(2);
    r.port->close();
    r.port->open("9600,N,8,2");
    // Two stop bits make a frame of eleven bits, so 44 states, and the limit of two bytes kept
    // from before the close becomes 88. A limit stored in states would have stayed at 80.
    EXPECT_EQ(r.chip->inFlightLimit, 88u);
}

// As every port: opening it again is refused and changes nothing, neither
// the chip's rate nor its lines; new settings take a close first.
TEST(FtdiBitBangPort, OpeningAnOpenPortIsRefusedAndLeavesTheChipAsItWas) {
    RecordedPort r;
    r.port->open("115200,N,8,1");
    // DTR is asserted with nothing sent yet, so the check on the writes further down would catch a
    // refused open that put the lines back to idle.
    r.port->setDtr(true);
    // One setting differs, one is the same and one cannot be parsed. The last must also give
    // AlreadyOpen, which means the open state is tested before the settings are read.
    for (const char* settings : {"9600,N,8,1", "115200,N,8,1", "fast"}) {
        SCOPED_TRACE(settings);
        try {
            r.port->open(settings);
            ADD_FAILURE() << "opened again";
        } catch (const PortError& e) {
            EXPECT_EQ(e.kind(), PortError::Kind::AlreadyOpen);
            EXPECT_NE(std::string(e.what()).find("rec"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(r.port->isOpen());
        EXPECT_EQ(r.chip->opens, 1);
        EXPECT_EQ(r.chip->closes, 0);
        EXPECT_NEAR(r.port->ticksPerSecond() / (4 * 115200.0), 1, 0.001);
        EXPECT_EQ(r.chip->baudrates.size(), 1u) << "the clock is set once";
    }
    EXPECT_TRUE(r.chip->writes.empty()) << "no idle states: DTR stays up";
    r.port->close();
    r.port->open("9600,N,8,1");
    EXPECT_NEAR(r.port->ticksPerSecond() / (4 * 9600.0), 1, 0.001);
}

TEST(FtdiBitBangPort, RefusesSettingsBeforeTouchingTheChip) {
    for (const char* settings : {"1000000,N,8,1", "115200,X,8,1", "fast"}) {
        SCOPED_TRACE(settings);
        // Each setting gets a port and chip of its own, so the count of opens starts from zero
        // every time.
        RecordedPort r;
        try {
            r.port->open(settings);
            ADD_FAILURE() << "opened";
        } catch (const PortError& e) {
            EXPECT_EQ(e.kind(), PortError::Kind::Settings) << e.what();
        }
        EXPECT_EQ(r.chip->opens, 0);
        EXPECT_FALSE(r.port->isOpen());
    }
}

// At 0.2 ticks a baud, 460800 ticks a second need a generator at 2.304 MHz. The neighbours are 3
// MHz, 30 % too fast, and 2 MHz, 13 % too slow, so no divisor comes near enough.
TEST(FtdiBitBangPort, AClockTooFarOffTheBitRateIsRefusedAndTheChipLetGo) {
    RecordedPort r;
    // So slow a chip would need its generator between its two fastest
    // divisors, 3 and 2 MHz.
    r.chip->ticksPerBaud = 0.2;
    try {
        r.port->open("115200,N,8,1");
        ADD_FAILURE() << "opened";
    } catch (const PortError& e) {
        EXPECT_EQ(e.kind(), PortError::Kind::Settings);
        EXPECT_NE(std::string(e.what()).find("115200"), std::string::npos) << e.what();
    }
    // The clock is judged after the chip has been opened, so the refusal has to undo that open,
    // and do so once.
    EXPECT_EQ(r.chip->closes, 1);
    EXPECT_FALSE(r.port->isOpen());
}

TEST(FtdiBitBangPort, EveryCallOnAClosedPortSaysSo) {
    RecordedPort r;
    const std::vector<std::function<void()>> calls = {
        [&] { r.port->setRts(true); }, [&] { r.port->setDtr(true); },    [&] { r.port->output(0xFF); },
        [&] { r.port->input(); },      [&] { r.port->inBufferCount(); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "accepted";
        } catch (const PortError& e) {
            EXPECT_EQ(e.kind(), PortError::Kind::Closed);
            EXPECT_NE(std::string(e.what()).find("rec"), std::string::npos) << e.what();
        }
    }
    // Closing is the exception: on a port that was never opened it does nothing and does not
    // throw.
    EXPECT_NO_THROW(r.port->close());
}

TEST(FtdiBitBangPort, CloseDropsWhatWasNotSentAndLeavesTheLinesReleased) {
    RecordedPort r;
    r.port->open("115200,N,8,1");
    r.port->setDtr(true);
    r.port->output(0xFF);  // a transfer still open: not sent
    r.port->close();
    ASSERT_EQ(r.chip->writes.size(), 1u);
    // Each run is a state and how often it repeats, so this is 0x15 for four ticks, one bit time.
    // Had the held frame gone out, runs with bit 4 low for DTR would stand before it.
    EXPECT_EQ(testing_support::runsOf(r.chip->writes[0]), (testing_support::Runs{{0x15, 4}}))
        << "only the idle state: no half transfer reaches the panel";
    EXPECT_EQ(r.chip->closes, 1);
    EXPECT_FALSE(r.port->isOpen());
    // A second close must not reach the chip again, so its count stays at one.
    r.port->close();
    EXPECT_EQ(r.chip->closes, 1);
}

TEST(FtdiBitBangPort, AFailedOpenLeavesThePortClosedWithTheDevicesMessage) {
    RecordedPort r;
    r.chip->refuseOpen = true;
    try {
        r.port->open("115200,N,8,1");
        ADD_FAILURE() << "opened";
    } catch (const PortError& e) {
        EXPECT_EQ(e.kind(), PortError::Kind::NotFound);
        EXPECT_NE(std::string(e.what()).find("no FTDI device found"), std::string::npos);
    }
    EXPECT_FALSE(r.port->isOpen());
}

// On the chip model the order holds whatever the USB link and the jitter do:
// every clock (a falling TXD edge) comes after the RTS level it carries was
// set, by at least a tick; DTR's release comes after the last clock's frame.
TEST(FtdiBitBangPort, OnTheChipEveryRtsLevelIsSetUpBeforeTheClockThatTakesIt) {
    testing_support::ChipLine line;
    panel::PanelLink link(*line.port, line.pump);
    link.open();
    for (int c = 0; c < 7; ++c) {
        link.frame.columnIndex = static_cast<std::int16_t>(c);
        // The columns alternate between 0x55 and 0x2A, so neighbouring rows differ and RTS has to
        // move between nearly all clocks. A constant pattern would hardly test the set-up time.
        link.frame.rowFlags = panel::decodeColumn(static_cast<std::uint8_t>(0x55 >> (c % 2)));
        link.CommOut();
    }
    link.close();
    const double tick = line.chip->tickNs();
    // Minus one stands for "not seen yet", so the first clock and the first RTS change are not
    // measured against an edge that never was.
    Nanos lastRts = -1, lastFall = -1;
    bool txd = true;
    int clocks = 0;
    for (const LineEvent& e : line.recorder.events) {
        if (e.wire == Wire::RTS) {
            if (lastFall >= 0) {
                // Nine bits of four ticks are the start bit and the eight data bits. RTS may
                // therefore move no earlier than the stop bit of the frame whose clock took its
                // level.
                EXPECT_GE(e.time - lastFall, Nanos(9 * 4 * tick)) << "RTS held through the frame";
            }
            lastRts = e.time;
        }
        if (e.wire == Wire::TXD) {
            if (txd && !e.level) {
                ++clocks;
                if (lastRts >= 0) {
                    // The 2 ns allow for event times being rounded to whole nanoseconds.
                    EXPECT_GE(e.time - lastRts, Nanos(tick) - 2) << "set-up of clock " << clocks;
                }
                lastFall = e.time;
            }
            // The level is remembered so that only a change from mark to space counts as a clock.
            txd = e.level;
        }
        if (e.wire == Wire::DTR && !e.level) {
            EXPECT_GE(e.time - lastFall, Nanos(9 * 4 * tick)) << "DTR released after the last frame";
        }
    }
    // Seven columns of 14 bytes give 98 clocks. The equality also shows that each frame has a
    // single falling edge, its start bit, which the timing checks above rely on.
    EXPECT_EQ(clocks, 7 * 14);
}

// The clock measured at open, on chip models of several factors (the
// tables' 16, the quarter measured on FT232Rs, others) and jitters (missed
// ticks slow a chip further): the bit time on the wire, over 3000 frames
// back to back, against the baud rate's. The table is printed.
TEST(FtdiBitBangPort, TheClockMeasuredAtOpenPutsTheBitTimeWithinOnePercentOnEveryChipModel) {
    std::printf("baud    clock  jitter  ticks/bit  measured factor  note  bit time error\n");
    for (int baud : {115200, 9600}) {
        for (double factor : {16.0, 4.0, 5.0, 12.5}) {
            for (double jitter : {0.0, 0.5, 2.0, 3.0}) {
                SCOPED_TRACE(testing::Message() << baud << " baud, clock=" << factor << " jitter=" << jitter);
                sim::Ft232rModel model;
                model.ticksPerBaud = factor;
                model.jitter = jitter;
                testing_support::ChipLine line(model);
                line.port->open(std::to_string(baud) + ",N,8,1");
                const auto& clock = line.port->chipClock();
                // A zero byte keeps TXD low from the start bit to the last data bit, so it falls
                // once a frame and the falls can be counted as frames.
                const std::vector<std::uint8_t> bytes(3000, 0x00);
                line.port->output(bytes);
                // No DTR release ends this run, so the read sends whatever the chunks have left in
                // the port.
                line.port->input();
                line.pump.clock().waitUntil(line.chip->lastStateAt() + platform::kMillisecond);
                line.chip->poll();
                std::vector<Nanos> falls;
                for (const LineEvent& e : line.recorder.of(Wire::TXD))
                    if (!e.level) falls.push_back(e.time);
                ASSERT_EQ(falls.size(), bytes.size());
                // 3000 falls enclose 2999 frames. Averaging over them makes the jitter of single
                // edges negligible beside the 1 % allowed.
                const double frameNs = double(falls.back() - falls.front()) / double(falls.size() - 1);
                // Ten bits at 115200 baud should last 86805.6 ns, and the error is the relative
                // difference from that.
                const double error = frameNs / (10 * 1e9 / baud) - 1;
                std::printf("%6d  %5.1f  %6.1f  %9d  %15.3f  %4s  %+13.3f %%\n", baud, factor, jitter,
                            clock.ticksPerBit, clock.measuredTicksPerBaud, line.notes.empty() ? "-" : "yes",
                            100 * error);
                EXPECT_LE(std::abs(error), 0.01);
                // The user gets one note when the measured factor is more than 3 % off the tables'
                // 16. A factor of 4 is 75 % off and gives the note, while 16 without jitter gives
                // none.
                EXPECT_EQ(line.notes.size(), std::abs(clock.measuredTicksPerBaud / 16 - 1) > 0.03 ? 1u : 0u);
                // With jitter the missed ticks lower the rate that is measured, so it need equal
                // the model's factor only when there is none.
                if (jitter == 0) {
                    EXPECT_NEAR(clock.measuredTicksPerBaud / factor, 1, 0.002);
                }
                line.port->close();
            }
        }
    }
}

// What the chip says of itself at open: an FT230X has no DTR pin and is
// refused; the pins its EEPROM inverts are written inverted, so that the
// panel sees the levels it expects, and it latches every transfer.
TEST(FtdiBitBangPort, TheChipsOwnWordsAtOpenAnFt230xRefusedInvertedPinsHonoured) {
    {
        sim::Ft232rModel model;
        model.chipModel = "FT230X";
        model.hasDtr = false;
        testing_support::ChipLine line(model);
        try {
            line.port->open("115200,N,8,1");
            ADD_FAILURE() << "opened";
        } catch (const PortError& e) {
            EXPECT_EQ(e.kind(), PortError::Kind::NotSerial);
            EXPECT_NE(std::string(e.what()).find("FT230X"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("no DTR pin"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(line.port->isOpen());
        EXPECT_FALSE(line.chip->isOpen()) << "the chip is let go";
    }
    // The masks invert nothing, all three outputs, TXD alone, and RTS with DTR, so that an
    // inversion applied to the wrong pin shows up.
    for (std::uint8_t inverted : {std::uint8_t(0x00), std::uint8_t(0x15), std::uint8_t(0x01), std::uint8_t(0x14)}) {
        SCOPED_TRACE(int(inverted));
        sim::Ft232rModel model;
        model.invertedPins = inverted;
        testing_support::ChipLine line(model);
        sim::PanelDevice panel;
        // The panel listens before the port is opened, so a false edge during the open would reach
        // it too.
        line.chip->attach(&panel);
        panel::PanelLink link(*line.port, line.pump);
        link.open();
        EXPECT_TRUE(line.chip->levels().txd) << "the wires idle as the panel expects from the start";
        EXPECT_FALSE(line.chip->levels().dtr);
        for (int c = 0; c < 7; ++c) {
            link.frame.columnIndex = static_cast<std::int16_t>(c);
            // The patterns go through 0x11, 0x22 and 0x44. Column 5, for example, has 5 % 3 = 2
            // and gets 0x44, bits 2 and 6.
            link.frame.rowFlags = panel::decodeColumn(static_cast<std::uint8_t>(0x11 << (c % 3)));
            link.CommOut();
        }
        link.close();
        EXPECT_EQ(panel.transfers(), 7u);
        EXPECT_EQ(panel.badTransfers(), 0u);
        for (int c = 0; c < 7; ++c) EXPECT_EQ(panel.rows(c), (0x11 << (c % 3)) & 0x7F) << "column " << c;
        EXPECT_TRUE(line.chip->levels().txd) << "and after the close";
        EXPECT_FALSE(line.chip->levels().dtr);
    }
}

TEST(FtdiPortNames, FtdiAndFtdiSerial) {
    EXPECT_TRUE(platform::isFtdiPortName("ftdi"));
    EXPECT_TRUE(platform::isFtdiPortName("ftdi:A50285BI"));
    // The name must end after "ftdi" or go on with a colon; sharing the first letters is not
    // enough.
    EXPECT_FALSE(platform::isFtdiPortName("ftdix"));
    EXPECT_FALSE(platform::isFtdiPortName("/dev/ttyUSB0"));
    EXPECT_EQ(platform::ftdiSerialOf("ftdi"), "");
    EXPECT_EQ(platform::ftdiSerialOf("ftdi:A50285BI"), "A50285BI");
    // A colon with no serial after it is an error and is not read as plain "ftdi", whose empty
    // serial names no particular chip.
    EXPECT_THROW(platform::ftdiSerialOf("ftdi:"), std::invalid_argument);
    EXPECT_EQ(platform::resolvePortName("ftdi"), "ftdi") << "never taken for a COM name";
}
