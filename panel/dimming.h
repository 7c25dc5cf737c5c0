#pragma once
// Dimming the panel from the scan. The panel lights the column it latched
// last until the next latch, so the only way to light a lamp for less time
// is to latch something else sooner: transfers that light nothing,
// interleaved with the content's, so that each lamp's lit share of time
// falls to the brightness asked for. At 100 % none is sent and the wire is
// what it always was. Each blank transfer takes a column's time, so the
// full picture comes less often as well: at 30 % about 35 times a second.
//
// Quiet hours blank the panel between two times of the local clock: the
// port stays open and the scan runs, every transfer lighting nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/clock.h"

namespace panel {

// How many blank transfers follow each of the content's: on average
// (100 - percent) / percent, spread evenly.
class BlankPacing {
public:
    static constexpr int kLowest = 10, kHighest = 100;
    explicit BlankPacing(int percent = kHighest) : percent_(percent) {}
    int percent() const { return percent_; }
    int blanksAfterColumn() {
        owed_ += kHighest - percent_;
        int n = 0;
        while (owed_ >= percent_) {
            owed_ -= percent_;
            ++n;
        }
        return n;
    }

private:
    int percent_;
    int owed_ = 0;
};

// [from, to) in minutes of the local day; over midnight when to < from.
struct QuietHours {
    int fromMinute = 0, toMinute = 0;
    bool contains(int minuteOfDay) const {
        return fromMinute < toMinute ? minuteOfDay >= fromMinute && minuteOfDay < toMinute
                                     : minuteOfDay >= fromMinute || minuteOfDay < toMinute;
    }
    // "HH:MM-HH:MM", 00:00 to 23:59, two different times; nullopt otherwise.
    static std::optional<QuietHours> parse(std::string_view text);
    std::string text() const;
};

// The minute of the local day at a time of the line's clock.
using LocalMinute = std::function<int(platform::Nanos lineTime)>;
// The machine's local clock, read at most once a second of line time.
LocalMinute wallClockMinute();

struct Dimming {
    int brightness = BlankPacing::kHighest;
    std::optional<QuietHours> quiet;
    LocalMinute localMinute;  // empty: the machine's local clock
};

}  // namespace panel
