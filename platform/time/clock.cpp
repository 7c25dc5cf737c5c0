/*
 * Counts nanoseconds from the clock's construction, and turns a moment on that scale back into
 * monotonic time before handing it to the waiting functions.
 */
#include "platform/time/clock.h"

#include "platform/time/wire_wait.h"

namespace platform {

SteadyClock::SteadyClock() : origin_(std::chrono::steady_clock::now()) {}

Nanos SteadyClock::now() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin_).count();
}

void SteadyClock::waitUntil(Nanos t) {
    // The steady clock counts from the same zero as CLOCK_MONOTONIC.
    const Nanos origin = std::chrono::duration_cast<std::chrono::nanoseconds>(origin_.time_since_epoch()).count();
    // With an origin of 5 s, t = 2 s becomes the absolute moment 7 s.
    platform::waitUntil(origin + t);
}

void SteadyClock::sleepUntil(Nanos t) {
    const Nanos origin = std::chrono::duration_cast<std::chrono::nanoseconds>(origin_.time_since_epoch()).count();
    platform::sleepUntil(origin + t);
}

}  // namespace platform
