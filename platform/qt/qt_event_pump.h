#pragma once
#include "platform/loop/event_pump.h"

namespace platform {

// The event pump of the real programs: Qt's event loop, run one pass at a
// time from inside the program's own loop.
class QtEventPump final : public EventPump {
public:
    void processEvents() override;
    void waitForEvents() override;
    std::unique_ptr<Timer> createTimer(std::function<void()> onTick) override;
    SteadyClock& clock() override { return clock_; }

private:
    SteadyClock clock_;
};

}  // namespace platform
