#pragma once
// The three wires of the port as a simulated line reports them. Levels are
// logical: TXD true = mark (idle, stop bits, a 1 data bit), RTS and DTR true =
// asserted.

#include <cstdint>

#include "platform/clock.h"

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

// A device or a recorder hanging on the line. Events arrive in time order.
class LineListener {
public:
    virtual ~LineListener() = default;
    virtual void onLineEvent(const LineEvent& event) = 0;
    // The port was closed at time t; no further event follows until it opens again.
    virtual void onLineClosed(Nanos /*t*/) {}
};

}  // namespace platform
