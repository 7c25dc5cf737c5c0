#pragma once
// The three wires of the port and their levels, as a modelled line reports
// them and as the bit-bang encoder drives them. Levels are
// logical: TXD true = mark (idle, stop bits, a 1 data bit), RTS and DTR true =
// asserted.

#include <cstdint>

#include "platform/serial/serial_settings.h"
#include "platform/time/clock.h"

namespace platform {

enum class Wire : std::uint8_t { TXD, RTS, DTR };

struct LineEvent {
    Nanos time;
    Wire wire;
    bool level;
};

struct LineLevels {
    bool txd = true;
    bool rts = false;
    bool dtr = false;
};

}  // namespace platform
