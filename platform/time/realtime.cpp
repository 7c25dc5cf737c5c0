/*
 * Prepares the calling thread for precise timing: asks for the smallest timer slack, then for a
 * real-time policy, and reports what was granted instead of failing. A separate helper blocks the
 * quit signals on the thread.
 */
#include "platform/time/realtime.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <csignal>

namespace platform {

// Returns the mask from before the call, so the caller can restore it; threads created afterwards
// inherit the blocked signals.
sigset_t blockQuitSignalsOnThisThread() {
    sigset_t set, before;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &before);
    return before;
}
namespace {

// Low among real-time priorities: the kernel's own threaded interrupt
// handlers (a UART's among them, at 50) must still come first.
constexpr int kPriority = 5;

bool trySchedule(int policy) {
    sched_param param{};
    param.sched_priority = std::max(sched_get_priority_min(policy), kPriority);
    return pthread_setschedparam(pthread_self(), policy, &param) == 0;
}

}  // namespace

std::string RealtimeOutcome::describe() const {
    std::string text = minimalTimerSlack ? "timer slack 1 ns" : "default timer slack";
    text += policy.empty() ? ", ordinary scheduling" : ", " + policy + " priority " + std::to_string(priority);
    return text;
}

RealtimeOutcome makeThreadRealtime() {
    RealtimeOutcome out;
    out.minimalTimerSlack = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    // SCHED_RR is tried only when SCHED_FIFO is refused; if both are, policy is left unset and
    // describe() reports ordinary scheduling.
    for (int policy : {SCHED_FIFO, SCHED_RR}) {
        if (!trySchedule(policy)) continue;
        out.policy = policy == SCHED_FIFO ? "SCHED_FIFO" : "SCHED_RR";
        sched_param param{};
        int got = 0;
        if (pthread_getschedparam(pthread_self(), &got, &param) == 0) out.priority = param.sched_priority;
        break;
    }
    return out;
}

}  // namespace platform
