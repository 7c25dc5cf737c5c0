/*
 * Runs scripted actions and timers on one virtual clock; waiting moves that clock to the next due
 * time, then makes a pass.
 */
#include "platform/loop/virtual_event_pump.h"

#include <algorithm>

namespace platform {

VirtualEventPump::VirtualEventPump() = default;
VirtualEventPump::~VirtualEventPump() = default;

std::unique_ptr<Timer> VirtualEventPump::createTimer(std::function<void()> onTick) {
    return timers_.create(std::move(onTick));
}

void VirtualEventPump::at(Nanos t, std::function<void()> action) { actions_.emplace(t, std::move(action)); }

Nanos VirtualEventPump::nextDue() const {
    return std::min(actions_.empty() ? INT64_MAX : actions_.begin()->first, timers_.nextDue());
}

void VirtualEventPump::processEvents() {
    ++passes_;
    if (onPass) onPass();
    const Nanos now = clock_.now();
    // Scripted actions come first in a pass, then the timers that were due.
    timers_.fireDue(now, [this, now] {
        while (!actions_.empty() && actions_.begin()->first <= now) {
            // Taken off the map before it runs, so an action may call at(); one it adds for `now`
            // or earlier still runs in this pass.
            auto action = std::move(actions_.begin()->second);
            actions_.erase(actions_.begin());
            action();
        }
    });
}

void VirtualEventPump::waitForEvents() {
    // With nothing due and no horizon, the clock stays put.
    Nanos due = std::min(nextDue(), horizon_);
    if (due != INT64_MAX) clock_.waitUntil(due);
    processEvents();
}

}  // namespace platform
