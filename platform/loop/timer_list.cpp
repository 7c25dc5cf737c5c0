#include "platform/loop/timer_list.h"

#include <algorithm>
#include <cstdint>

namespace platform {

class TimerList::ListedTimer final : public Timer {
public:
    ListedTimer(TimerList& list, std::function<void()> onTick) : list_(list), onTick_(std::move(onTick)) {
        list_.timers_.push_back(this);
    }
    ~ListedTimer() override { std::erase(list_.timers_, this); }

    void setInterval(int ms) override {
        interval_ = ms;
        if (!active_) return;
        if (list_.firing_ == this) {
            // Changed inside its own tick: the next tick is due the new
            // interval after this one was due, so that a timer that varies
            // its step (the scroll's pause) keeps its phase.
            due_ = firedDue_ + period();
            if (due_ <= list_.clock_.now()) due_ = list_.clock_.now() + period();
        } else {
            start();  // as Qt: a running timer restarts with the new interval
        }
    }
    int interval() const override { return interval_; }
    void start() override {
        active_ = true;
        due_ = list_.clock_.now() + period();
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    Nanos due() const { return active_ ? due_ : INT64_MAX; }
    void fire() {
        const Nanos now = list_.clock_.now();
        firedDue_ = due_;
        due_ += period();
        if (due_ <= now) due_ = now + period();
        onTick_();
    }

private:
    Nanos period() const { return std::max(1, interval_) * kMillisecond; }

    TimerList& list_;
    std::function<void()> onTick_;
    int interval_ = 0;
    bool active_ = false;
    Nanos due_ = 0;
    Nanos firedDue_ = 0;
};

std::unique_ptr<Timer> TimerList::create(std::function<void()> onTick) {
    return std::make_unique<ListedTimer>(*this, std::move(onTick));
}

Nanos TimerList::nextDue() const {
    Nanos due = INT64_MAX;
    for (const ListedTimer* t : timers_) due = std::min(due, t->due());
    return due;
}

void TimerList::fireDue(Nanos now, const std::function<void()>& first) {
    std::vector<ListedTimer*> due;
    for (ListedTimer* t : timers_)
        if (t->due() <= now) due.push_back(t);
    std::sort(due.begin(), due.end(), [](auto* a, auto* b) { return a->due() < b->due(); });
    if (first) first();
    for (ListedTimer* t : due)
        if (std::find(timers_.begin(), timers_.end(), t) != timers_.end() && t->due() <= now) {
            firing_ = t;
            t->fire();  // may destroy t
            firing_ = nullptr;
        }
}

}  // namespace platform
