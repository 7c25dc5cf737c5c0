/*
 * Feeds hand-made line events to the simulated panel and checks what it latches and counts. A
 * transfer is a DTR frame around 14 clocked bits, seven to select the column and seven for its
 * rows, and the tests vary its shape, its order and its timing. Time is a plain number that the
 * tests advance themselves, so the rates come out exact and nothing waits.
 */
#include "sim/panel_device.h"

#include <gtest/gtest.h>

#include <string>

using platform::LineEvent;
using platform::Nanos;
using platform::Wire;

namespace {

// Drives the device with a transfer written as bits: '1'/'0' clock RTS
// high/low (a space only separates select from rows); the DTR release at the
// end latches.
void transfer(sim::PanelDevice& d, const std::string& bits, platform::Nanos& t) {
    // `t` is a reference and moves on with every event, so transfers in a row get rising times.
    // One of 14 bits takes 10 + 14 * 30 + 10 = 440 ns.
    d.onLineEvent({t += 10, Wire::DTR, true});
    for (char b : bits) {
        if (b == ' ') continue;
        // RTS is set before TXD falls, because the fall is the clock that samples it. TXD then
        // goes back up so that the next bit has an edge to fall from.
        d.onLineEvent({t += 10, Wire::RTS, b == '1'});
        d.onLineEvent({t += 10, Wire::TXD, false});
        d.onLineEvent({t += 10, Wire::TXD, true});
    }
    d.onLineEvent({t += 10, Wire::DTR, false});
}

}  // namespace

TEST(PanelDevice, LatchesGoodTransfersAndCountsEveryOtherShapeAsBad) {
    struct Case {
        const char* name;
        std::string bits;
        bool good;
        int column;
        std::uint8_t rows;
    } cases[] = {
        {"column 0, bottom row", "1000000 1000000", true, 0, 0x40},
        {"column 6, top row", "0000001 0000001", true, 6, 0x01},
        {"column 3, all rows", "0001000 1111111", true, 3, 0x7F},
        {"13 bits", "1000000 100000", false, 0, 0},
        {"15 bits", "1000000 10000001", false, 0, 0},
        {"two columns selected", "1100000 1111111", false, 0, 0},
        {"no column selected", "0000000 1111111", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::PanelDevice d;
        platform::Nanos t = 0;
        transfer(d, c.bits, t);
        EXPECT_EQ(d.transfers(), c.good ? 1u : 0u);
        EXPECT_EQ(d.badTransfers(), c.good ? 0u : 1u);
        if (c.good) {
            EXPECT_EQ(d.rows(c.column), c.rows);
        }
        // A bad transfer must leave all seven columns dark, a good one the six it did not select.
        for (int col = 0; col < 7; ++col) {
            if (!c.good || col != c.column) {
                EXPECT_EQ(d.rows(col), 0) << "column " << col << " untouched";
            }
        }
    }
}

TEST(PanelDevice, ClocksOnlyWhileDtrIsAssertedAndIgnoresAnEmptyFrame) {
    sim::PanelDevice d;
    platform::Nanos t = 0;
    // Start bits outside a DTR frame shift nothing in.
    d.onLineEvent({t += 10, Wire::TXD, false});
    // The pulse before the frame and the frame without clocks count neither as good nor as bad.
    d.onLineEvent({t += 10, Wire::TXD, true});
    d.onLineEvent({t += 10, Wire::DTR, true});
    d.onLineEvent({t += 10, Wire::DTR, false});
    EXPECT_EQ(d.transfers() + d.badTransfers(), 0u);
    // The last two row bits are the top two rows: 0x02 + 0x01 = 0x03.
    transfer(d, "0100000 0000011", t);
    EXPECT_EQ(d.rows(1), 0x03);
}

TEST(PanelDevice, CountsFullPassesOnlyForColumnsInOrder) {
    sim::PanelDevice d;
    platform::Nanos t = 0;
    auto column = [&](int c) {
        // The first seven bits select the column; the rows stay dark, since a pass depends on the
        // order of columns and not on what they show.
        std::string bits(14, '0');
        bits[c] = '1';
        transfer(d, bits, t);
    };
    for (int c : {0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6}) column(c);
    EXPECT_EQ(d.passes(), 2u);
    for (int c : {0, 1, 2, 4, 5, 6}) column(c);  // a column missing: no pass
    EXPECT_EQ(d.passes(), 2u);
}

TEST(PanelDevice, FullPicturesASecondAreKnownFromTheSecondPassAndDropToZeroWhenTheScanStops) {
    constexpr Nanos ms = platform::kMillisecond;
    struct Case {
        const char* name;
        int passes;
        Nanos period;
        Nanos seenAfterLast;  // how long after the last pass the rate is read
        double expected;
    } cases[] = {
        {"one pass: no rate yet", 1, 10 * ms, 0, 0.0},
        {"two passes: the rate at once", 2, 10 * ms, 0, 100.0},
        {"a steady scan, 5 s on", 500, 10 * ms, 0, 100.0},
        {"8.5 ms passes, read a pass later", 300, 8'500'000, 8'500'000, 1e9 / 8.5e6},
        {"a pass overdue by two intervals: stopped", 300, 10 * ms, 21 * ms, 0.0},
        {"slow passes, longer apart than half a second", 5, 600 * ms, 0, 1e9 / 600e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::PanelDevice d;
        platform::Nanos t = 0;
        for (int p = 0; p < c.passes; ++p) {
            // Sets the clock to the start of the pass, so passes lie exactly one period apart.
            // Seven transfers take 7 * 440 = 3080 ns, far less than the shortest period here, 8.5
            // ms, so time does not run backwards.
            t = p * c.period;
            for (int col = 0; col < 7; ++col) {
                std::string bits(14, '0');
                bits[col] = '1';
                transfer(d, bits, t);
            }
        }
        ASSERT_EQ(d.passes(), std::uint64_t(c.passes));
        EXPECT_NEAR(d.passesPerSecond(t + c.seenAfterLast), c.expected, 1e-6);
    }
}

// 115200 baud at 10 bits a byte is 11520 bytes a second. A picture takes 7 columns of 14 bytes, 98
// in all, and 11520 / 98 = 117.55.
TEST(PanelDevice, TheLineAllows117FullPicturesASecondAt115200Baud) {
    EXPECT_NEAR(sim::PanelDevice::passesTheLineAllows(115200, 10), 117.55, 0.01);
}
