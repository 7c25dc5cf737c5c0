/*
 * Runs CommOut on a virtual line and checks each transfer from two sides: the recorded changes of
 * RTS, TXD and DTR, and what the simulated panel on the same line latches. PanelBench opens the
 * link in its constructor, so the record begins with the lines Open raised unless a test clears
 * it. The tests cover the bits sent, the timing, the draining of received bytes, the order of line
 * changes against data, and a port closed in mid-transfer.
 */
#include "panel/panel_link.h"

#include <gtest/gtest.h>

#include "panel_bench.h"

using platform::LineEvent;
using platform::Nanos;
using platform::Wire;
using testing_support::PanelBench;

namespace {

// RTS as it stood at every falling TXD edge (a clock) between the last DTR
// rise and the DTR fall, read off the record alone.
struct Transfer {
    // -1 stands for an edge not seen yet.
    Nanos dtrUp = -1, dtrDown = -1;
    // `bits` and `clocks` run in step: entry i of one belongs to entry i of the other.
    std::vector<bool> bits;
    std::vector<Nanos> clocks;
};

std::vector<Transfer> transfersOf(const std::vector<LineEvent>& events) {
    std::vector<Transfer> out;
    // The levels of an idle line before Open, so the record must be passed in uncleared. DTR
    // counts as up only after its rise has added a transfer, so out.back() always has one to
    // return.
    bool rts = false, txd = true, dtr = false;
    for (const LineEvent& e : events) {
        switch (e.wire) {
            case Wire::RTS: rts = e.level; break;
            case Wire::TXD:
                if (txd && !e.level && dtr) out.back().bits.push_back(rts), out.back().clocks.push_back(e.time);
                txd = e.level;
                break;
            case Wire::DTR:
                // Compares with the level before: an event that repeats a level is no edge and
                // starts no transfer.
                if (e.level && !dtr) out.push_back({e.time, -1, {}, {}});
                if (!e.level && dtr) out.back().dtrDown = e.time;
                dtr = e.level;
                break;
        }
    }
    return out;
}

}  // namespace

TEST(CommOut, OneTransferCarriesTheOneHotSelectThenTheRowsBottomFirst) {
    struct Case {
        int column;
        std::uint8_t rows;
    } cases[] = {{0, 0x00}, {3, 0x7F}, {6, 0x01}, {2, 0x40}, {5, 0x2A}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " rows " << int(c.rows));
        PanelBench bench;
        // Drops the events of Open, which is why the levels further down start as Open left them
        // and not as an idle line.
        bench.line.recorder.events.clear();
        bench.link.frame.columnIndex = static_cast<std::int16_t>(c.column);
        bench.link.frame.rowFlags = panel::decodeColumn(c.rows);
        bench.link.CommOut();

        // Open left DTR asserted; CommOut's first step keeps it so, and its
        // release is the only DTR change of the transfer.
        auto dtr = bench.line.recorder.of(Wire::DTR);
        ASSERT_EQ(dtr.size(), 1u);
        EXPECT_FALSE(dtr[0].level);

        std::vector<bool> expected;
        for (int i = 0; i < 7; ++i) expected.push_back(i == c.column);
        // Bottom row first, from bit 6 down to bit 0: rows 0x2A give 0 1 0 1 0 1 0. For column 2
        // with 0x40, the whole transfer is 0010000 1000000.
        for (int i = 0; i < 7; ++i) expected.push_back((c.rows >> (6 - i)) & 1);
        std::vector<bool> sampled;
        bool rts = true;  // Open raised it
        bool txd = true;
        for (const LineEvent& e : bench.line.recorder.events) {
            if (e.wire == Wire::RTS) rts = e.level;
            if (e.wire == Wire::TXD) {
                if (txd && !e.level) sampled.push_back(rts);
                txd = e.level;
            }
        }
        EXPECT_EQ(sampled, expected);
        EXPECT_GE(dtr[0].time, bench.line.port.transmitterEmptyAt()) << "DTR released only after the last byte left";
        EXPECT_EQ(bench.line.port.levels().rts, (c.rows & 1) != 0) << "RTS ends at row 0, the last bit sent";
        ASSERT_EQ(bench.latches.size(), 1u);
        EXPECT_EQ(bench.latches[0].column, c.column);
        EXPECT_EQ(bench.latches[0].rows, c.rows);
    }
}

// At 115200 baud a bit lasts about 8680.6 ns and a frame of 10 bits 86806 ns. Seven transfers of
// 14 frames make 98, or 8,506,988 ns; the 2 ns allowed per frame cover rounding.
TEST(CommOut, TransfersInARowAreEachFramedByOneDtrReleaseAndTakeTheirWireTime) {
    PanelBench bench;
    for (int c = 0; c < 7; ++c) {
        bench.link.frame.columnIndex = static_cast<std::int16_t>(c);
        bench.link.CommOut();
    }
    auto transfers = transfersOf(bench.line.recorder.events);
    // Open raised DTR for the first; each release and rise frames the next.
    ASSERT_EQ(transfers.size(), 7u);
    for (const Transfer& t : transfers) {
        EXPECT_EQ(t.bits.size(), 14u);
        EXPECT_GT(t.dtrDown, t.clocks.back());
    }
    EXPECT_EQ(bench.device.transfers(), 7u);
    EXPECT_EQ(bench.device.badTransfers(), 0u);
    // 14 frames of 10 bits at 115200 baud per column, back to back.
    EXPECT_NEAR(double(bench.line.pump.clock().now()), 7 * 14 * 86806.0, 7 * 14 * 2.0);
}

TEST(CommOut, WithNothingReceivedTheDrainProcessesEventsExactlyOnce) {
    PanelBench bench;
    for (int i = 0; i < 5; ++i) bench.link.CommOut();
    // Five transfers, one pass each: the drain looks for input at least once even when there is
    // none.
    EXPECT_EQ(bench.line.pump.passes(), 5u);
}

TEST(CommOut, DrainKeepsGoingWhileBytesKeepArrivingAndHoldsDtrUntilEmpty) {
    PanelBench bench;
    int arrivals = 4;
    Nanos lastArrival = -1;
    // Moves the clock on by 50 µs a pass. With a clock that stood still, the arrivals would share
    // one time and the check of the DTR release against the last of them would say little.
    bench.line.pump.onPass = [&] { bench.line.pump.clock().waitUntil(bench.line.pump.clock().now() + 50'000); };
    bench.line.port.afterInput = [&] {
        // True for 4, 3, 2 and 1, so bytes arrive four times; after that the count goes below zero
        // and nothing more comes.
        if (arrivals-- > 0) {
            bench.line.port.receive("junk");
            lastArrival = bench.line.pump.clock().now();
        }
    };
    bench.link.CommOut();
    EXPECT_EQ(bench.line.pump.passes(), 5u) << "four passes that found bytes, one that found none";
    auto dtr = bench.line.recorder.of(Wire::DTR);
    ASSERT_EQ(dtr.size(), 2u) << "raised by Open, released once";
    EXPECT_GE(dtr[1].time, lastArrival);
    EXPECT_EQ(bench.line.port.inBufferCount(), 0u);
    EXPECT_EQ(bench.device.transfers(), 1u);
}

TEST(CommOut, FifoRaceNaivePortLatchesWrongBitsOrderedPortExactlyTheIntendedColumns) {
    // Neighbouring columns differ, so a row bit or a select bit that slips shows in the result.
    const std::uint8_t picture[7] = {0x41, 0x22, 0x14, 0x08, 0x14, 0x22, 0x41};
    auto scan = [&](bool ordered) {
        // The two scans differ in this option alone.
        PanelBench bench(sim::SimulatedPortOptions{.orderLineChanges = ordered});
        for (int pass = 0; pass < 3; ++pass)
            for (int c = 0; c < 7; ++c) {
                bench.link.frame.columnIndex = static_cast<std::int16_t>(c);
                bench.link.frame.rowFlags = panel::decodeColumn(picture[c]);
                bench.link.CommOut();
            }
        bench.link.close();
        std::array<std::uint8_t, 7> shown{};
        for (int c = 0; c < 7; ++c) shown[c] = bench.device.rows(c);
        // Adds the bad transfers to those missing from the 21 sent (3 passes of 7 columns), since
        // two that run together leave fewer frames than were sent. With 19 good and 1 bad, the sum
        // is 1 + 2 = 3.
        return std::pair(shown, bench.device.badTransfers() + (21 - bench.device.transfers()));
    };
    auto [ordered, orderedFaults] = scan(true);
    EXPECT_EQ(orderedFaults, 0u);
    EXPECT_EQ(ordered, (std::array<std::uint8_t, 7>{0x41, 0x22, 0x14, 0x08, 0x14, 0x22, 0x41}));

    auto [naive, naiveFaults] = scan(false);
    // Either sign is enough: a wrong bit can leave the frame well formed, with no fault counted
    // but a wrong picture.
    EXPECT_TRUE(naiveFaults > 0 || naive != ordered) << "a fast caller on a naive port must show the race";
}

TEST(CommOut, ClosingThePortInsideTheDrainEndsTheTransferAtOnce) {
    PanelBench bench;
    // Closes the link from within CommOut, while its drain processes events. CommOut must then
    // return without an exception, although using a closed port throws.
    bench.line.pump.onPass = [&] { bench.link.close(); };
    EXPECT_NO_THROW(bench.link.CommOut());
    EXPECT_FALSE(bench.link.isOpen());
    // Counted after the close, so any line change made by the refused call below would show.
    const auto recorded = bench.line.recorder.events.size();
    EXPECT_THROW(bench.link.CommOut(), platform::PortError) << "nothing reaches a closed port";
    EXPECT_EQ(bench.line.recorder.events.size(), recorded);
}
