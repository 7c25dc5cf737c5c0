#pragma once
// Waiting for the wire on the real clock. A byte at 115200 baud takes 87 µs
// and a column makes up to fifteen waits, for a byte to leave before a line
// changes, so each must end within microseconds of its moment without
// keeping a core busy: sleep to shortly before the moment (the thread's timer
// slack decides how late a sleep may wake; the line thread sets it to the
// minimum), then poll for the rest.

#include <cstdint>

namespace platform {

using MonotonicNanos = std::int64_t;

// CLOCK_MONOTONIC, which std::chrono::steady_clock also reads.
MonotonicNanos monotonicNow();

// Sleeps to time t; wakes late by the scheduler's latency and the thread's
// timer slack.
void sleepUntil(MonotonicNanos t);

// How long before its moment a wait stops sleeping and starts polling, at
// most. A sleep with minimal timer slack wakes 5–10 µs late, 20–35 µs in one
// case of a hundred on a loaded machine, 60 µs and more with the default
// slack; each thread learns how late its own wake-ups come (see
// wire_wait.cpp). The bound keeps a thread whose sleeps wake very late (the
// default slack, a machine far too busy) from polling away most of a byte
// time at every wait: a wait then ends late rather than costing a core.
constexpr MonotonicNanos kMaxPollLead = 60'000;

// Returns at time t, or as soon after it as the clock can be read.
void waitUntil(MonotonicNanos t);

}  // namespace platform
