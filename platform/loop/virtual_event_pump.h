#pragma once
// The event pump of the tests and benchmarks: timers and scripted actions on
// a virtual clock. processEvents() fires what is due; the simulated line moves
// the clock on by the wire time of the bytes, so a scan of N columns takes
// exactly N column times without any sleeping.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/loop/event_pump.h"
#include "platform/loop/timer_list.h"

namespace platform {

class VirtualEventPump final : public EventPump {
public:
    VirtualEventPump();
    ~VirtualEventPump() override;

    void processEvents() override;
    // Jumps the clock to the next due timer or action (never past the
    // horizon), then processes events.
    void waitForEvents() override;
    std::unique_ptr<Timer> createTimer(std::function<void()> onTick) override;
    VirtualClock& clock() override { return clock_; }

    // Runs `action` from the first processEvents() at or after time t.
    void at(Nanos t, std::function<void()> action);
    void setHorizon(Nanos t) { horizon_ = t; }
    Nanos horizon() const { return horizon_; }

    // How many times processEvents() ran: one pass of the event loop each.
    std::uint64_t passes() const { return passes_; }
    // Runs before every pass (a test's stand-in for bytes arriving, say).
    std::function<void()> onPass;

private:
    Nanos nextDue() const;

    VirtualClock clock_;
    TimerList timers_{clock_};
    std::multimap<Nanos, std::function<void()>> actions_;
    Nanos horizon_ = INT64_MAX;
    std::uint64_t passes_ = 0;
};

}  // namespace platform
