#pragma once
// Periodic timers on a clock, fired by the passes of an event pump: what the
// virtual pump of the tests and the line thread's pump share, so that a tick
// means the same on both. A tick is due a whole period after the start (or
// the last tick); it fires in the first pass at or after that, once per pass
// at most, and the next is due a period after the due time, not after the
// pass: ticks keep their phase. A timer that fell more than a period behind
// fires once and starts again from now, as Qt's do.

#include <functional>
#include <memory>
#include <vector>

#include "platform/loop/event_pump.h"

namespace platform {

class TimerList {
public:
    explicit TimerList(const Clock& clock) : clock_(clock) {}
    TimerList(const TimerList&) = delete;
    TimerList& operator=(const TimerList&) = delete;

    // The timer stays on this list until it is destroyed.
    std::unique_ptr<Timer> create(std::function<void()> onTick);

    // When the next tick is due; INT64_MAX when no timer runs.
    Nanos nextDue() const;

    // Fires the timers due at `now`, earliest first. `first` runs after the
    // due timers are known and before any fires (the virtual pump's scripted
    // actions, which come first in a pass); a timer that it, or an earlier
    // tick, stops, restarts or destroys does not fire in this pass.
    void fireDue(Nanos now, const std::function<void()>& first = {});

private:
    class ListedTimer;
    const Clock& clock_;
    std::vector<ListedTimer*> timers_;
    const ListedTimer* firing_ = nullptr;  // the timer whose tick runs now
};

}  // namespace platform
