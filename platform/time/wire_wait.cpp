#include "platform/time/wire_wait.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

timespec toTimespec(MonotonicNanos t) {
    return {static_cast<time_t>(t / 1'000'000'000), static_cast<long>(t % 1'000'000'000)};
}

// Tells the core that this is a poll: on x86 it saves power and yields the
// core's other hardware thread.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How late this thread's sleeps wake, as the lateness that 49 wake-ups in
// 50 stay under: the lead of its next poll. Each wake-up moves the figure,
// up by a step when it came later than that, down by a 49th of a step when
// not, so that it settles where one in fifty is later; a single stall moves
// it by one step only. The rare wake-up later still costs a few
// microseconds of wire time; polling from a lead that covers every one of
// them would cost more processor time than it saves. A thread keeps its own
// figure: a loaded one wakes later and earns a longer lead.
thread_local MonotonicNanos wakeLateness = 15'000;
constexpr MonotonicNanos kLatenessStep = 980;
constexpr MonotonicNanos kLatenessStepDown = kLatenessStep / 99;

MonotonicNanos pollLead() { return std::clamp<MonotonicNanos>(wakeLateness + 3'000, 5'000, kMaxPollLead); }

// Sleeps to shortly before t, learning how late the wake-up came.
void sleepToLead(MonotonicNanos t) {
    const MonotonicNanos target = t - pollLead();
    if (target - monotonicNow() <= 0) return;
    sleepUntil(target);
    if (monotonicNow() - target > wakeLateness)
        wakeLateness += kLatenessStep;
    else
        wakeLateness = std::max<MonotonicNanos>(0, wakeLateness - kLatenessStepDown);
}

}  // namespace

MonotonicNanos monotonicNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<MonotonicNanos>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void sleepUntil(MonotonicNanos t) {
    const timespec ts = toTimespec(t);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void waitUntil(MonotonicNanos t) {
    sleepToLead(t);
    while (monotonicNow() < t) relax();
}

}  // namespace platform
