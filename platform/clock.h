#pragma once
// Time, timers and the event pump: the seam between the programs' loops and
// the window toolkit. In the programs these are Qt's; in tests they run on a
// virtual clock that the simulated line moves on by the wire time of the bytes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

using Nanos = std::int64_t;
constexpr Nanos kMillisecond = 1'000'000;
constexpr Nanos kSecond = 1'000'000'000;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Nanos now() const = 0;
    // Returns at time t or later. The real clock sleeps (spinning for the last
    // stretch, so a byte time of waiting costs a byte time, not a scheduler
    // tick); the virtual clock jumps.
    virtual void waitUntil(Nanos t) = 0;
};

class SteadyClock final : public Clock {
public:
    SteadyClock();
    Nanos now() const override;
    void waitUntil(Nanos t) override;

private:
    std::chrono::steady_clock::time_point origin_;
};

class VirtualClock final : public Clock {
public:
    Nanos now() const override { return now_; }
    void waitUntil(Nanos t) override {
        if (t > now_) now_ = t;
    }

private:
    Nanos now_ = 0;
};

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
    // Lets the toolkit handle every pending event (timer ticks, clicks, the
    // closing of the window) and returns.
    virtual void processEvents() = 0;
    // Nothing to do: blocks until at least one event has been handled.
    virtual void waitForEvents() = 0;
    virtual std::unique_ptr<Timer> createTimer(std::function<void()> onTick) = 0;
    virtual Clock& clock() = 0;
};

}  // namespace platform
