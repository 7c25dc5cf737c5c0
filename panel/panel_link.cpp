#include "panel/panel_link.h"

namespace panel {
namespace {
// Its only space-level bit is the start bit: one clock pulse per byte.
constexpr std::uint8_t kClockByte = 0xFF;
// Received bytes are never used; past this much they are dropped at once so
// a flood on the receive line cannot grow memory.
constexpr std::size_t kScratchLimit = 4096;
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

    // The drain is where the window lives while a scan runs: timer ticks,
    // clicks and the closing of the window are all handled here.
    do {
        pump_.processEvents();
        if (!port_.isOpen()) return;  // the window closed: no further line change
        receiveScratch_ += port_.input();
        if (receiveScratch_.size() > kScratchLimit) receiveScratch_.clear();
    } while (port_.inBufferCount() != 0);
    receiveScratch_.clear();

    // The release of DTR latches the transfer; the port holds it until the
    // last clock byte has left.
    port_.setDtr(false);
}

}  // namespace panel
