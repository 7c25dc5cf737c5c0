#include "panel/panel_link.h"

#include "platform/loop/receive_drain.h"

namespace panel {
namespace {
// Its only space-level bit is the start bit: one clock pulse per byte.
constexpr std::uint8_t kClockByte = 0xFF;
}  // namespace

void PanelLink::open() {
    port_.open(kSettings);
    port_.setRts(true);
    port_.setDtr(true);
}

void PanelLink::close() { port_.close(); }

void PanelLink::clock(bool bit) {
    // The port holds the RTS change until the previous clock byte has left.
    port_.setRts(bit);
    port_.output(kClockByte);
}

void PanelLink::CommOut() {
    port_.setDtr(true);
    for (int i = 0; i < kColumns; ++i) clock(i == frame.columnIndex);
    for (int i = 0; i < kRows; ++i) clock(frame.rowFlags[kRows - 1 - i]);

    // The drain is where the line's side takes what comes to it while a
    // scan runs: Timer1's ticks, the window's commands and the close.
    if (!platform::drainReceived(port_, pump_, receiveScratch_)) return;  // closed: no further line change

    // The release of DTR latches the transfer; the port holds it until the
    // last clock byte has left.
    port_.setDtr(false);
}

}  // namespace panel
