/*
 * Runs timers and timed actions on a clock that waits move forward. waitForEvents takes the clock
 * to the earliest moment among queued actions, active timers and horizon_, then processEvents runs
 * what has come due, actions before timers. Timers enter themselves in the pump's timers_ and
 * leave it when destroyed, so the pump must outlive them.
 */
#include "platform/virtual_event_pump.h"

#include <algorithm>

namespace platform {

class VirtualEventPump::VirtualTimer final : public Timer {
public:
    VirtualTimer(VirtualEventPump& pump, std::function<void()> onTick) : pump_(pump), onTick_(std::move(onTick)) {
        pump_.timers_.push_back(this);
    }
    ~VirtualTimer() override { std::erase(pump_.timers_, this); }

    void setInterval(int ms) override {
        interval_ = ms;
        if (active_) start();  // as Qt: a running timer restarts with the new interval
    }
    int interval() const override { return interval_; }
    void start() override {
        active_ = true;
        // An interval of 0 or less counts as 1 ms, so a restarted timer is due later than now.
        due_ = pump_.clock_.now() + std::max(1, interval_) * kMillisecond;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    // A stopped timer reports the far end of time, so it neither shortens a wait nor counts as
    // due.
    Nanos due() const { return active_ ? due_ : INT64_MAX; }
    void fire() {
        // Ticks keep their phase; a timer that fell more than a period behind
        // fires once and starts again from now, as Qt's do.
        Nanos period = std::max(1, interval_) * kMillisecond;
        // With a 10 ms period and a tick due at 100 ms, firing at 104 sets the next to 110; firing
        // at 125 sets it to 135. This comes before onTick_, so a callback that stops or restarts
        // its timer has the last word.
        due_ += period;
        if (due_ <= pump_.clock_.now()) due_ = pump_.clock_.now() + period;
        onTick_();
    }

private:
    VirtualEventPump& pump_;
    std::function<void()> onTick_;
    int interval_ = 0;
    bool active_ = false;
    Nanos due_ = 0;
};

VirtualEventPump::VirtualEventPump() = default;
VirtualEventPump::~VirtualEventPump() = default;

std::unique_ptr<Timer> VirtualEventPump::createTimer(std::function<void()> onTick) {
    return std::make_unique<VirtualTimer>(*this, std::move(onTick));
}

void VirtualEventPump::at(Nanos t, std::function<void()> action) { actions_.emplace(t, std::move(action)); }

Nanos VirtualEventPump::nextDue() const {
    Nanos due = actions_.empty() ? INT64_MAX : actions_.begin()->first;
    for (const VirtualTimer* t : timers_) due = std::min(due, t->due());
    return due;
}

void VirtualEventPump::processEvents() {
    ++passes_;
    if (onPass) onPass();
    const Nanos now = clock_.now();
    // Each timer fires at most once per pass, like a real event loop's.
    std::vector<VirtualTimer*> due;
    for (VirtualTimer* t : timers_)
        if (t->due() <= now) due.push_back(t);
    std::sort(due.begin(), due.end(), [](auto* a, auto* b) { return a->due() < b->due(); });
    while (!actions_.empty() && actions_.begin()->first <= now) {
        // Moved out and erased before the call, because the action may itself add to actions_.
        auto action = std::move(actions_.begin()->second);
        actions_.erase(actions_.begin());
        action();
    }
    // An action or an earlier tick may have destroyed, stopped or restarted a timer collected
    // above, so its pointer is looked up in timers_ before it is used.
    for (VirtualTimer* t : due)
        if (std::find(timers_.begin(), timers_.end(), t) != timers_.end() && t->due() <= now) t->fire();
}

void VirtualEventPump::waitForEvents() {
    Nanos due = std::min(nextDue(), horizon_);
    if (due != INT64_MAX) clock_.waitUntil(due);
    processEvents();
}

}  // namespace platform
