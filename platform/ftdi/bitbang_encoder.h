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
    // Ticks per bit time. The FT232R's bit-bang clock is known to jitter (its
    // divided clock is not locked to the USB clock), so no state may rest on
    // a single tick: over four ticks a late or early tick moves an edge by a
    // fraction of a bit.
    int ticksPerBit = 4;
    // Ticks a line change holds the pins before the next bit: the RTS level a
    // start bit clocks in is set up at least this long, as the ioctl before a
    // write gives it on a UART.
    int lineChangeTicks = 2;
};

class BitBangEncoder {
public:
    // Starts from `levels` (as the pins stand); nothing is encoded yet.
    BitBangEncoder(const SerialSettings& settings, BitBangTiming timing, LineLevels levels = {});

    // RTS or DTR. A level that does not change adds nothing; a change lands
    // after every bit already encoded, as the ordered UART path puts it.
    void setLine(Wire wire, bool asserted);
    // One character frame: start bit, data LSB first, parity, stop bits.
    void byte(std::uint8_t value);

    // The states encoded since the last clear(), one per tick.
    const std::vector<std::uint8_t>& states() const { return states_; }
    bool empty() const { return states_.empty(); }
    // Forgets the states; the levels carry on from where they stand.
    void clear() { states_.clear(); }

    const LineLevels& levels() const { return levels_; }
    int statesPerFrame() const { return settings_.frameBits() * timing_.ticksPerBit; }
    const BitBangTiming& timing() const { return timing_; }

private:
    void hold(int ticks);

    SerialSettings settings_;
    BitBangTiming timing_;
    LineLevels levels_;
    std::vector<std::uint8_t> states_;
};

}  // namespace platform
