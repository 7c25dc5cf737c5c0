#pragma once
// The UART's waveform as pin states for an FTDI chip in asynchronous bit-bang
// mode. The chip puts out one written state per tick of its clock, in the
// order written, so a panel transfer (DTR, RTS and TXD together) becomes one
// run of states whose order nothing on the way can change: no line change
// can overtake a clock byte, because both are the same stream.
//
// The pins are those the chip's own UART drives (FT232R; the other FTDI
// chips put their UART on the same D pins): D0 = TXD, high at mark (idle,
// stop bits, 1 bits); D2 = RTS# and D4 = DTR#, low while asserted. A panel
// wired to the adapter's UART sees the very levels a UART would give it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/serial/serial_settings.h"
#include "platform/serial/wire.h"

namespace platform {

namespace bitbang_pins {
constexpr std::uint8_t kTxd = 0x01;                    // D0
constexpr std::uint8_t kRts = 0x04;                    // D2, active low
constexpr std::uint8_t kDtr = 0x10;                    // D4, active low
constexpr std::uint8_t kOutputs = kTxd | kRts | kDtr;  // 0x15; RXD, CTS and the rest stay inputs
}  // namespace bitbang_pins

// The pin state that puts these levels on the wires, and back.
std::uint8_t pinsFor(const LineLevels& levels);
LineLevels levelsOf(std::uint8_t pins);

struct BitBangTiming {
    // Ticks per bit time (the port picks them by the baud rate: as many as
    // the USB link carries comfortably). The FT232R's bit-bang clock is known
    // to jitter (its divided clock is not locked to the USB clock), so the
    // more ticks a bit, the less of a bit a late or early tick moves an edge.
    int ticksPerBit = 4;
};

// A change of RTS or DTR holds the pins at least one bit time before the
// next start bit: the level a start bit clocks in is set up a whole bit
// ahead, however the chip's ticks wander. Where a byte comes before it, the
// change lands at the start of that byte's last stop bit (TXD at mark, its
// start bit long clocked), so the hold costs the wire no time; otherwise the
// pins hold it a bit time before anything follows. Two changes of the same
// line are a bit time apart; changes of different lines may share a tick.
class BitBangEncoder {
public:
    // Starts from `levels` (as the pins stand); nothing is encoded yet.
    // `invertedPins` are pins the adapter inverts (its EEPROM's invert
    // bits): their states are written inverted, so the wires carry the
    // levels an adapter so set up gives them in UART mode.
    BitBangEncoder(const SerialSettings& settings, BitBangTiming timing, LineLevels levels = {},
                   std::uint8_t invertedPins = 0);

    // RTS or DTR. A level that does not change adds nothing; a change lands
    // after every start bit already encoded.
    void setLine(Wire wire, bool asserted);
    // One character frame: start bit, data LSB first, parity, stop bits.
    void byte(std::uint8_t value);

    // The states encoded since the last clear(), one per tick.
    const std::vector<std::uint8_t>& states() const { return states_; }
    bool empty() const { return states_.empty(); }
    // Forgets the states (they have gone to the chip); the levels carry on
    // from where they stand.
    void clear();

    const LineLevels& levels() const { return levels_; }
    int statesPerFrame() const { return settings_.frameBits() * timing_.ticksPerBit; }
    const BitBangTiming& timing() const { return timing_; }
    // The pin state for these levels, with the adapter's inversions.
    std::uint8_t pins(const LineLevels& levels) const { return pinsFor(levels) ^ inverted_; }

private:
    void hold(int ticks);

    SerialSettings settings_;
    BitBangTiming timing_;
    LineLevels levels_;
    std::uint8_t inverted_;
    std::vector<std::uint8_t> states_;
    // The first state a line change may rewrite (a stop bit's start), and
    // where each line last changed; indices into states_, -1 none.
    std::ptrdiff_t changeFrom_ = 0;
    std::ptrdiff_t lastChange_[2] = {-1, -1};  // RTS, DTR
};

}  // namespace platform
