/*
 * Converts quiet hours between text and minutes of the day, and supplies the local minute they are
 * compared with.
 */
#include "panel/dimming.h"

#include <cstdio>
#include <ctime>
#include <memory>

namespace panel {
namespace {

// "HH:MM" at the start of `text`.
std::optional<int> minuteOf(std::string_view text) {
    // The length is checked before any index, so "7:05" is refused and needs its leading zero.
    if (text.size() != 5 || text[2] != ':') return std::nullopt;
    for (int i : {0, 1, 3, 4})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // "23:59" gives 23 * 60 + 59 = 1439, the highest result.
    const int h = (text[0] - '0') * 10 + (text[1] - '0'), m = (text[3] - '0') * 10 + (text[4] - '0');
    if (h > 23 || m > 59) return std::nullopt;
    return h * 60 + m;
}

}  // namespace

std::optional<QuietHours> QuietHours::parse(std::string_view text) {
    if (text.size() != 11 || text[5] != '-') return std::nullopt;
    const std::optional<int> from = minuteOf(text.substr(0, 5)), to = minuteOf(text.substr(6));
    // Equal times are refused because contains() would take them as running over midnight and
    // match every minute.
    if (!from || !to || *from == *to) return std::nullopt;
    return QuietHours{*from, *to};
}

std::string QuietHours::text() const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d-%02d:%02d", fromMinute / 60, fromMinute % 60, toMinute / 60,
                  toMinute % 60);
    return buffer;
}

// Copies of the returned function share one cache without a lock, so call them from one thread.
LocalMinute wallClockMinute() {
    struct Cache {
        // The lowest possible time, so the first call reads the clock.
        platform::Nanos next = INT64_MIN;
        int minute = 0;
    };
    auto cache = std::make_shared<Cache>();
    return [cache](platform::Nanos lineTime) {
        if (lineTime >= cache->next) {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            cache->minute = local.tm_hour * 60 + local.tm_min;
            cache->next = lineTime + platform::kSecond;
        }
        return cache->minute;
    };
}

}  // namespace panel
