#include "sim/lamp_glow.h"

#include <algorithm>

namespace sim {

void LampGlow::setScanPeriod(Nanos scanPeriod) { window_ = std::max<Nanos>(1, kWindowPeriods * scanPeriod); }

void LampGlow::latch(Nanos t, int column, std::uint8_t rows) {
    if (column < 0 || column >= kColumns) return;
    latches_.push_back({t, column, rows});
    // The window never ends before the last latch, so a latch followed by
    // one older than the window can no longer light anything.
    while (latches_.size() >= 2 && latches_[1].time <= t - window_) latches_.pop_front();
}

std::array<double, LampGlow::kColumns * LampGlow::kRows> LampGlow::brightness(Nanos now) const {
    std::array<double, kColumns * kRows> out{};
    const Nanos from = now - window_;
    for (std::size_t i = 0; i < latches_.size(); ++i) {
        const Nanos start = std::max(from, latches_[i].time);
        const Nanos end = std::min(now, i + 1 < latches_.size() ? latches_[i + 1].time : now);
        if (end <= start) continue;
        const double lit = double(end - start);
        for (int r = 0; r < kRows; ++r)
            if ((latches_[i].rows >> r) & 1) out[kRows * latches_[i].column + r] += lit;
    }
    // Full brightness at the duty of a full scan: one column in seven.
    const double full = double(window_) / kColumns;
    for (double& b : out) b = std::min(1.0, b / full);
    return out;
}

}  // namespace sim
