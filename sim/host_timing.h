#pragma once
// The host's side of the timing the adapter models share: the kernel's tick,
// which a driver sleeps by between looks at a device, and the frames of a
// full-speed USB bus, in which every request to an adapter travels.

#include "platform/time/clock.h"

namespace sim {

using platform::Nanos;

// HZ = 250, the tick Debian's kernels are built with.
constexpr Nanos kJiffy = 4 * platform::kMillisecond;
// A full-speed bus starts a frame every millisecond; a request submitted
// during one goes out in the next.
constexpr Nanos kUsbFrame = platform::kMillisecond;

// The start of the first bus frame after time t.
constexpr Nanos nextUsbFrame(Nanos t) { return (t / kUsbFrame + 1) * kUsbFrame; }
// The first kernel tick after time t: where a sleep of one jiffy ends.
constexpr Nanos nextJiffy(Nanos t) { return (t / kJiffy + 1) * kJiffy; }

}  // namespace sim
