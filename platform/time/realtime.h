#pragma once
// What a thread that keeps the wire's time asks of the system: the smallest
// timer slack, so that a sleep ends when asked rather than up to 50 µs later
// (the default), and real-time scheduling where the system allows it, so
// that other work on a busy machine does not delay its wake-ups. Both apply
// to the calling thread only.

#include <csignal>
#include <string>

namespace platform {

struct RealtimeOutcome {
    bool minimalTimerSlack = false;
    // "SCHED_FIFO" or "SCHED_RR" when granted; empty when the thread stays
    // with the ordinary scheduler (no permission, no real-time budget).
    std::string policy;
    int priority = 0;
    std::string describe() const;
};

// Never fails: what cannot be had is left as it was, quietly.
RealtimeOutcome makeThreadRealtime();

// The signals that end a program (SIGINT, SIGTERM, SIGHUP, SIGQUIT), blocked
// on the calling thread: a thread of the program's own (the line thread, a
// writer) then never takes one in the middle of a wait; the window's thread
// does, and ends the program in order. Returns the mask as it was: a thread
// started meanwhile is born with them blocked, and the caller may then put
// its own mask back.
sigset_t blockQuitSignalsOnThisThread();

}  // namespace platform
