#include "panel/scan_lamps.h"

namespace panel {

void ScanLamps::paintLamp(int cell, bool lit) {
    const std::uint64_t bit = std::uint64_t{1} << cell;
    const std::uint64_t before =
        lit ? lit_.fetch_or(bit, std::memory_order_release) : lit_.fetch_and(~bit, std::memory_order_release);
    if (((before & bit) != 0) == lit) return;
    // Either the repaint still waits and will find this lamp, or a new one is asked for.
    inbox_.post(repaint_);
}

void ScanLamps::show() {
    const std::uint64_t bits = lit_.load(std::memory_order_acquire);
    std::array<bool, kCells> picture{};
    for (int k = 0; k < kCells; ++k) picture[k] = (bits >> k) & 1;
    mirror_.redraw(picture);
}

}  // namespace panel
