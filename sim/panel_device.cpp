/*
 * Rebuilds panel transfers from line events and measures how often the whole panel is scanned. The
 * asserting edge of DTR clears the register, TXD falling edges fill it, and the release checks and
 * latches it. Good transfers feed a column sequence whose completed passes leave timestamps for
 * passesPerSecond.
 */
#include "sim/panel_device.h"

#include <bit>

namespace sim {

void PanelDevice::onLineEvent(const platform::LineEvent& e) {
    switch (e.wire) {
        case platform::Wire::RTS: rts_ = e.level; break;
        case platform::Wire::TXD:
            if (txd_ && !e.level && dtr_) {
                // Shifting by 32 or more is undefined, so surplus bits are counted but not stored;
                // the count then rejects the transfer at the release.
                if (count_ < 32) shift_ |= static_cast<std::uint32_t>(rts_) << count_;
                ++count_;
            }
            txd_ = e.level;
            break;
        case platform::Wire::DTR:
            if (e.level == dtr_) break;
            dtr_ = e.level;
            if (dtr_) {
                shift_ = 0;
                count_ = 0;
                break;
            }
            if (count_ == 0) break;  // framed nothing: not a transfer
            const std::uint32_t select = shift_ & 0x7F;
            if (count_ != kBitsPerTransfer || std::popcount(select) != 1) {
                ++bad_;
                expectedColumn_ = 0;
                break;
            }
            const int column = std::countr_zero(select);
            std::uint8_t rows = 0;
            // Bit 7 sets row 6 and bit 13 sets row 0.
            for (int i = 0; i < 7; ++i)  // bit 7 + i carries row 6 - i
                if ((shift_ >> (7 + i)) & 1) rows |= static_cast<std::uint8_t>(1u << (6 - i));
            rows_[column] = rows;
            ++transfers_;
            if (column == expectedColumn_) {
                expectedColumn_ = column + 1;
                if (column == kColumns - 1) {
                    ++passes_;
                    expectedColumn_ = 0;
                    // The time just pushed fails the test below, so the loop stops before the
                    // deque is empty.
                    recentPasses_.push_back(e.time);
                    while (recentPasses_.front() <= e.time - platform::kSecond) recentPasses_.pop_front();
                }
            } else if (column != (expectedColumn_ + kColumns - 1) % kColumns) {
                // The column just latched, sent again (a dimmed scan's blank
                // transfer), leaves the pass as it was.
                expectedColumn_ = column == 0 ? 1 : 0;
            }
            if (onLatch) onLatch({e.time, column, rows});
            break;
    }
}

double PanelDevice::passesPerSecond(Nanos now) const {
    Nanos first = 0, last = 0;
    int n = 0;
    for (Nanos t : recentPasses_) {
        if (t <= now - platform::kSecond || t > now) continue;
        if (n++ == 0) first = t;
        last = t;
    }
    if (n < 2 || last == first) return 0.0;
    // n passes span n - 1 intervals: passes at 0, 20 and 40 ms give 20 ms, or 50 a second, until
    // now is past 80 ms.
    const double interval = double(last - first) / (n - 1);
    if (double(now - last) > 2 * interval) return 0.0;
    return double(platform::kSecond) / interval;
}

}  // namespace sim
