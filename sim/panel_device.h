#pragma once
// The 7x7 panel as it hangs on the line: a 14-bit shift register clocked by
// every falling edge of TXD (the start bit of a 0xFF byte) while DTR is
// asserted, sampling RTS; the release of DTR latches the transfer. The first
// seven bits select the column (one-hot, column 0 first), the last seven carry
// the rows, bottom row first.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>

#include "sim/simulated_line.h"

namespace sim {

using platform::Nanos;

class PanelDevice final : public sim::LineListener {
public:
    static constexpr int kColumns = 7;
    static constexpr int kBitsPerTransfer = 14;

    struct Latch {
        Nanos time;
        int column;
        std::uint8_t rows;  // bit r set: row r (0 = top) lit
    };

    void onLineEvent(const platform::LineEvent& event) override;

    // The rows last latched for a column: what the eye sees on a multiplexed panel.
    std::uint8_t rows(int column) const { return rows_.at(column); }
    bool lit(int column, int row) const { return (rows_.at(column) >> row) & 1; }

    std::uint64_t transfers() const { return transfers_; }
    std::uint64_t badTransfers() const { return bad_; }
    // Runs of transfers addressing columns 0..6 in order.
    std::uint64_t passes() const { return passes_; }
    // Full pictures a second at `now`: the mean rate between the passes of
    // the last second, known from the second pass on (it does not climb
    // from 0 while a second fills up), and 0 once the next pass is overdue
    // by two of those intervals (the scan paused or stopped).
    double passesPerSecond(Nanos now) const;
    // The most full pictures a second a line can carry: seven transfers of
    // 14 clock frames each, back to back.
    static double passesTheLineAllows(int baud, int frameBits) {
        return frameBits > 0 ? double(baud) / (double(frameBits) * kBitsPerTransfer * kColumns) : 0.0;
    }

    // Called for every good transfer latched.
    std::function<void(const Latch&)> onLatch;

private:
    bool rts_ = false, dtr_ = false, txd_ = true;
    std::uint32_t shift_ = 0;  // bit i = i-th bit clocked in
    int count_ = 0;
    std::array<std::uint8_t, kColumns> rows_{};
    std::uint64_t transfers_ = 0, bad_ = 0, passes_ = 0;
    int expectedColumn_ = 0;
    std::deque<Nanos> recentPasses_;
};

}  // namespace sim
