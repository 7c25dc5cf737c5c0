#pragma once
// What the eye sees of the multiplexed panel. The panel drives one column at
// a time: the column last latched, with its rows, until the next latch. A
// lamp looks as bright as its share of lit time over the last few scan
// periods, so a running scan shows the whole picture, and a scan that has
// paused (or lost its device) shows the one column it latched last.

#include <array>
#include <cstdint>
#include <deque>

#include "platform/time/clock.h"

namespace sim {

using platform::Nanos;

class LampGlow {
public:
    static constexpr int kColumns = 7, kRows = 7;
    // The persistence window, in scan periods. A whole number of periods
    // gives every column of a steady scan the same lit time whatever the
    // moment the window ends, so a running picture does not flicker.
    static constexpr int kWindowPeriods = 5;

    // `scanPeriod`: seven column transfers back to back on the line.
    explicit LampGlow(Nanos scanPeriod) { setScanPeriod(scanPeriod); }
    void setScanPeriod(Nanos scanPeriod);
    Nanos window() const { return window_; }

    // Column `column` now shows `rows` (bit r = row r, 0 at the top).
    void latch(Nanos t, int column, std::uint8_t rows);

    // Brightness of lamp (column, row) at index 7 * column + row, 0..1, over
    // the window ending at `now` (not before the last latch). A lamp lit one
    // seventh of the time, its column's share in a full scan, is at full
    // brightness; lit longer, it looks no brighter.
    std::array<double, kColumns * kRows> brightness(Nanos now) const;

private:
    struct Latched {
        Nanos time;
        int column;
        std::uint8_t rows;
    };
    Nanos window_ = 1;
    // The latch showing at the start of the window, and every one since.
    std::deque<Latched> latches_;
};

}  // namespace sim
