#pragma once
// Time: the real clock of the programs, and the virtual clock of the tests,
// which the simulated line moves on by the wire time of the bytes.

#include <chrono>
#include <cstdint>

namespace platform {

using Nanos = std::int64_t;
constexpr Nanos kMillisecond = 1'000'000;
constexpr Nanos kSecond = 1'000'000'000;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Nanos now() const = 0;
    // Returns at time t or later. The real clock sleeps to shortly before t
    // and polls for the rest (see wire_wait.h), so a byte time of waiting
    // costs a byte time, not a scheduler tick; the virtual clock jumps.
    virtual void waitUntil(Nanos t) = 0;
    // Returns at time t or later, sleeping all the way: for waits whose end
    // nothing needs to the microsecond (a USB transfer completes on the host
    // controller's schedule, with buffers on both sides to cover a late wake-up).
    virtual void sleepUntil(Nanos t) { waitUntil(t); }
};

class SteadyClock final : public Clock {
public:
    SteadyClock();
    Nanos now() const override;
    void waitUntil(Nanos t) override;
    void sleepUntil(Nanos t) override;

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

}  // namespace platform
