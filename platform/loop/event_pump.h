#pragma once
// Timers and the event pump: the seam between the programs' loops and the
// window toolkit. In the programs these are Qt's; in tests they run on a
// virtual clock.

#include <functional>
#include <memory>

#include "platform/time/clock.h"

namespace platform {

// A periodic timer owned by a program (Timer1). Ticks are delivered only while
// the event pump processes events.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void setInterval(int milliseconds) = 0;
    virtual int interval() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class EventPump {
public:
    virtual ~EventPump() = default;
    // Handles every pending event (timer ticks; on the line's pump the
    // window's commands, on the window's the toolkit's clicks and the closing
    // of the window) and returns.
    virtual void processEvents() = 0;
    // Nothing to do: blocks until at least one event has been handled.
    virtual void waitForEvents() = 0;
    virtual std::unique_ptr<Timer> createTimer(std::function<void()> onTick) = 0;
    virtual Clock& clock() = 0;
};

}  // namespace platform
