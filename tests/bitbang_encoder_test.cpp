// The encoder from line changes and bytes to the pin states of an FTDI chip
// in bit-bang mode, and what the panel latches from those states.

#include "platform/ftdi/bitbang_encoder.h"

#include <gtest/gtest.h>

#include <functional>

#include "bitbang_line.h"
#include "panel/panel_link.h"
#include "panel_bench.h"
#include "sim/panel_device.h"

using platform::BitBangEncoder;
using platform::BitBangTiming;
using platform::LineLevels;
using platform::Wire;
using testing_support::Runs;
using testing_support::runsOf;

namespace {

// Pin states: D0 TXD (1 = mark), D2 RTS# and D4 DTR# (0 = asserted).
constexpr std::uint8_t kIdle = 0x15;     // mark, both released
// A space state is its mark state with D0 cleared, as 0x15 gives 0x14. Asserting RTS clears D2
// (0x15 - 0x04 = 0x11), asserting DTR clears D4 (0x15 - 0x10 = 0x05), and both together leave
// 0x01.
constexpr std::uint8_t kSpace = 0x14;    // start bit, both released
constexpr std::uint8_t kRtsMark = 0x11;  // RTS asserted
constexpr std::uint8_t kRtsSpace = 0x10;
constexpr std::uint8_t kDtrMark = 0x05;  // DTR asserted
constexpr std::uint8_t kDtrSpace = 0x04;
constexpr std::uint8_t kBothMark = 0x01;  // DTR and RTS asserted
constexpr std::uint8_t kBothSpace = 0x00;

using Op = std::function<void(BitBangEncoder&)>;
// The argument is captured by value, so an operation can sit in the case table and run later on an
// encoder that does not exist yet.
Op rts(bool on) {
    return [on](BitBangEncoder& e) { e.setLine(Wire::RTS, on); };
}
Op dtr(bool on) {
    return [on](BitBangEncoder& e) { e.setLine(Wire::DTR, on); };
}
Op byte(std::uint8_t b) {
    return [b](BitBangEncoder& e) { e.byte(b); };
}

}  // namespace

TEST(BitBangPins, TheUartsLevelsOnD0D2D4WithRtsAndDtrActiveLow) {
    struct Case {
        LineLevels levels;
        std::uint8_t pins;
    } cases[] = {
        {{true, false, false}, kIdle},   {{false, false, false}, kSpace},   {{true, true, false}, kRtsMark},
        {{true, false, true}, kDtrMark}, {{false, true, true}, kBothSpace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.pins));
        EXPECT_EQ(platform::pinsFor(c.levels), c.pins);
        // The way back must undo pinsFor exactly; comparing the three levels one by one shows
        // which bit is misplaced or has the wrong polarity.
        const LineLevels back = platform::levelsOf(c.pins);
        EXPECT_EQ(back.txd, c.levels.txd);
        EXPECT_EQ(back.rts, c.levels.rts);
        EXPECT_EQ(back.dtr, c.levels.dtr);
    }
    // 0x01 | 0x04 | 0x10, the same three bits the pin states above are built from.
    EXPECT_EQ(platform::bitbang_pins::kOutputs, 0x15) << "TXD, RTS and DTR are the only outputs";
}

// A line change ahead of a byte adds one bit time of hold. After a byte it takes over the last bit
// time of that byte instead, so the frame does not grow: 0xFF then RTS gives 4 + 32 + 4 = 40
// ticks, not 44. Changing the same line again needs a new hold, or the first change would never
// reach the pin.
TEST(BitBangEncoder, LineChangesAndBytesAsPinStates) {
    struct Case {
        const char* name;
        const char* settings;
        // Empty braces give four ticks a bit in these rows, whatever the baud rate; {8} doubles
        // every run, so the 0xFF frame takes 8 + 72 = 80 ticks.
        BitBangTiming timing;
        std::vector<Op> ops;
        // Pairs of pin state and length in ticks, equal neighbours merged. 9600,E,7,2 with 0x03:
        // start 4, two ones 8, five zeros and a zero parity bit 24, two stop bits 8, together 11
        // bits or 44 ticks.
        Runs runs;
        // XOR mask over the finished pin states: 0x11 flips D0 and D4, so idle 0x15 goes out as
        // 0x04. Rows that leave it out invert nothing.
        std::uint8_t inverted = 0;
    } cases[] = {
        {"a clock byte: one bit time low, nine high", "115200,N,8,1", {}, {byte(0xFF)}, {{kSpace, 4}, {kIdle, 36}}},
        {"RTS set up before the start bit it is clocked in by",
         "115200,N,8,1",
         {},
         {rts(true), byte(0xFF)},
         {{kRtsMark, 4}, {kRtsSpace, 4}, {kRtsMark, 36}}},
        {"a level that does not change adds nothing", "115200,N,8,1", {}, {rts(false), dtr(false)}, {}},
        {"a change after a byte lands in its stop bit, a bit time before the next start bit",
         "115200,N,8,1",
         {},
         {byte(0xFF), rts(true), byte(0xFF)},
         {{kSpace, 4}, {kIdle, 32}, {kRtsMark, 4}, {kRtsSpace, 4}, {kRtsMark, 36}}},
        {"a framed transfer: DTR up, a bit, DTR down in the stop bit; two lines may share a tick",
         "115200,N,8,1",
         {},
         {dtr(true), rts(true), byte(0xFF), dtr(false)},
         {{kBothMark, 4}, {kBothSpace, 4}, {kBothMark, 32}, {kRtsMark, 4}}},
        {"the same line twice: a bit time apart",
         "115200,N,8,1",
         {},
         {rts(true), rts(false), byte(0xFF)},
         {{kRtsMark, 4}, {kIdle, 4}, {kSpace, 4}, {kIdle, 36}}},
        {"data bits LSB first",
         "115200,N,8,1",
         {},
         {byte(0x55)},
         {{kSpace, 4},
          {kIdle, 4},
          {kSpace, 4},
          {kIdle, 4},
          {kSpace, 4},
          {kIdle, 4},
          {kSpace, 4},
          {kIdle, 4},
          {kSpace, 4},
          {kIdle, 4}}},
        {"even parity and two stop bits",
         "9600,E,7,2",
         {},
         {byte(0x03)},
         {{kSpace, 4}, {kIdle, 8}, {kSpace, 24}, {kIdle, 8}}},
        {"more ticks a bit: the hold is a bit time too",
         "115200,N,8,1",
         {8},
         {rts(true), byte(0xFF)},
         {{kRtsMark, 8}, {kRtsSpace, 8}, {kRtsMark, 72}}},
        {"an adapter that inverts TXD and DTR: those pins written inverted",
         "115200,N,8,1",
         {},
         {dtr(true), byte(0xFF), dtr(false)},
         {{kDtrMark ^ 0x11, 4}, {kDtrSpace ^ 0x11, 4}, {kDtrMark ^ 0x11, 32}, {kIdle ^ 0x11, 4}},
         0x11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new encoder for each row starts with mark and both lines released, which is why
        // releasing them again yields no states.
        BitBangEncoder encoder(platform::parseSerialSettings(c.settings), c.timing, {}, c.inverted);
        for (const Op& op : c.ops) op(encoder);
        EXPECT_EQ(runsOf(encoder.states()), c.runs);
    }
}

TEST(BitBangEncoder, ClearKeepsTheLevelsSoTheNextStatesCarryOn) {
    BitBangEncoder encoder(platform::parseSerialSettings("115200,N,8,1"), {});
    encoder.setLine(Wire::DTR, true);
    // Drops the four hold ticks of the DTR change but not the level. The byte therefore starts at
    // 0x04 with no hold before it; a forgotten level would give 0x14.
    encoder.clear();
    EXPECT_TRUE(encoder.empty());
    encoder.byte(0xFF);
    EXPECT_EQ(runsOf(encoder.states()), (Runs{{kDtrSpace, 4}, {kDtrMark, 36}}));
    EXPECT_EQ(encoder.statesPerFrame(), 40);
}

// What the port's states for a CommOut latch, played onto the panel on an
// ideal clock, against what the same CommOut latches over the simulated UART.
TEST(BitBangEncoder, ThePanelLatchesFromTheStatesExactlyWhatItLatchesFromTheUart) {
    struct Frame {
        int column;
        std::uint8_t rows;
    };
    // Columns 0 to 6 with seven row bits: blank, full, alternating and single rows, column 6 twice
    // running with opposite rows, and jumps back, so a latch left over from the previous transfer
    // would show.
    const std::vector<Frame> frames = {{0, 0x00}, {1, 0x7F}, {2, 0x55}, {3, 0x2A}, {4, 0x01},
                                       {5, 0x40}, {6, 0x7F}, {6, 0x00}, {0, 0x41}, {3, 0x1C}};

    testing_support::PanelBench uart;
    auto chip = std::make_unique<testing_support::RecordingChip>();
    // Taken before the move below empties the pointer; it stays valid while the port owns the
    // chip.
    testing_support::RecordingChip& recorded = *chip;
    platform::FtdiBitBangPort port(std::move(chip));
    platform::VirtualEventPump pump;
    panel::PanelLink link(port, pump);
    link.open();
    for (const Frame& f : frames) {
        // Both links get the same frame before CommOut, so a difference in the latches can only
        // come from the path to the panel.
        for (panel::PanelLink* l : {&uart.link, &link}) {
            l->frame.columnIndex = static_cast<std::int16_t>(f.column);
            l->frame.rowFlags = panel::decodeColumn(f.rows);
            l->CommOut();
        }
    }
    sim::PanelDevice panel;
    std::vector<sim::PanelDevice::Latch> latches;
    // Must be set before play(), as the latches happen while the states are played.
    panel.onLatch = [&](const sim::PanelDevice::Latch& l) { latches.push_back(l); };
    testing_support::IdealPins pins;
    pins.play(recorded.allStates(), panel);

    // One latch per CommOut on both sides; a mismatch ends the test here, before the loop indexes
    // the three lists together.
    ASSERT_EQ(latches.size(), frames.size());
    ASSERT_EQ(uart.latches.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("transfer " + std::to_string(i));
        EXPECT_EQ(latches[i].column, uart.latches[i].column);
        EXPECT_EQ(latches[i].rows, uart.latches[i].rows);
        // Agreement between the two paths is not enough, since both could latch the same wrong
        // picture; these compare with what was sent.
        EXPECT_EQ(latches[i].column, frames[i].column);
        EXPECT_EQ(latches[i].rows, frames[i].rows);
    }
    EXPECT_EQ(panel.badTransfers(), 0u);
}
