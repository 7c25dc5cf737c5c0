#include "platform/clock.h"

#include <thread>

namespace platform {

SteadyClock::SteadyClock() : origin_(std::chrono::steady_clock::now()) {}

Nanos SteadyClock::now() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin_).count();
}

void SteadyClock::waitUntil(Nanos t) {
    // Sleeping overshoots by tens of microseconds; a byte at 115200 baud takes
    // 87. Sleep only for the part that is long enough to absorb the overshoot.
    constexpr Nanos kSpinWindow = 200'000;
    Nanos left = t - now();
    if (left > kSpinWindow) std::this_thread::sleep_for(std::chrono::nanoseconds(left - kSpinWindow));
    while (now() < t) {
    }
}

void SteadyClock::sleepUntil(Nanos t) {
    const Nanos left = t - now();
    if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

SleepingClock::SleepingClock() : origin_(std::chrono::steady_clock::now()) {}

Nanos SleepingClock::now() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin_).count();
}

void SleepingClock::waitUntil(Nanos t) {
    const Nanos left = t - now();
    if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

}  // namespace platform
