#pragma once
// Helpers for the long runs and the receive floods: the resident memory of
// this process, the length of a soak, a flood of bytes on the receive line,
// and listeners that keep a long run's memory flat.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include <QString>

#include "line_recorder.h"
#include "platform/loop/virtual_event_pump.h"
#include "sim/simulated_port.h"

#ifndef PANEL_SOAK_DEFAULT_COLUMNS
#define PANEL_SOAK_DEFAULT_COLUMNS 10000000
#endif

namespace testing_support {

// Resident set size in kB, from /proc/self/status; -1 when it cannot be read.
inline long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// AddressSanitizer keeps freed memory in quarantine (up to 256 MB): resident
// memory grows under it whatever the program does, so it proves nothing there.
constexpr bool kResidentMemoryMeaningful =
#if defined(__SANITIZE_ADDRESS__)
    false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    false;
#else
    true;
#endif
#else
    true;
#endif

// How many columns a soak runs: PANEL_SOAK_COLUMNS, else the build's default.
inline std::uint64_t soakColumns() {
    if (const char* v = std::getenv("PANEL_SOAK_COLUMNS"); v && *v) {
        char* end = nullptr;
        const unsigned long long n = std::strtoull(v, &end, 10);
        if (end && *end == '\0' && n > 0) return n;
    }
    return PANEL_SOAK_DEFAULT_COLUMNS;
}

// The fixtures' LineRecorder keeps every line event, some thirty a column:
// over millions of columns that alone would be gigabytes. Attached after it,
// this empties it whenever it holds more than a few columns' worth.
class RecorderLimit final : public sim::LineListener {
public:
    explicit RecorderLimit(LineRecorder& recorder, std::size_t keep = 4096) : recorder_(recorder), keep_(keep) {}
    void onLineEvent(const platform::LineEvent&) override {
        if (recorder_.events.size() >= keep_) recorder_.events.clear();
    }

private:
    LineRecorder& recorder_;
    std::size_t keep_;
};

// Calls back on every change of DTR. A transfer starts with DTR raised,
// before any of its bytes, and the content for its column has been read just
// before that; attached after the panel device, the release arrives here
// after the device has latched.
class DtrWatch final : public sim::LineListener {
public:
    void onLineEvent(const platform::LineEvent& e) override {
        if (e.wire != platform::Wire::DTR) return;
        if (e.level) {
            if (onRaise) onRaise(e.time);
        } else {
            ++releases;
            lastRelease = e.time;
            if (onRelease) onRelease(e.time);
        }
    }
    std::function<void(platform::Nanos)> onRaise, onRelease;
    std::uint64_t releases = 0;
    platform::Nanos lastRelease = -1;
};

// Bytes arriving on the receive line at a steady rate between two times.
// Handling them makes every event pass and every read of the program take
// longer than a byte takes to arrive, so each count after a read already
// finds the next byte waiting: the bytes come faster than they are read. The
// costs apply only while the flood lasts; outside it the machine is as fast
// as the virtual clock makes it.
class ReceiveFlood {
public:
    ReceiveFlood(platform::VirtualEventPump& pump, sim::SimulatedPort& port, std::uint64_t bytesPerSecond,
                 platform::Nanos from, platform::Nanos until)
        : pump_(pump), port_(port), rate_(bytesPerSecond), from_(from), until_(until) {
        const platform::Nanos byteGap = static_cast<platform::Nanos>(platform::kSecond / bytesPerSecond);
        passCost = readCost = std::max<platform::Nanos>(1000, byteGap + byteGap / 4);
        junk_.fill('\x55');
        pump_.onPass = [this] { handle(passCost); };
        port_.afterInput = [this] { handle(readCost); };
    }
    ~ReceiveFlood() {
        pump_.onPass = nullptr;
        port_.afterInput = nullptr;
    }
    ReceiveFlood(const ReceiveFlood&) = delete;
    ReceiveFlood& operator=(const ReceiveFlood&) = delete;

    bool lasting(platform::Nanos t) const { return t >= from_ && t < until_; }
    std::uint64_t sent() const { return sent_; }
    platform::Nanos from() const { return from_; }
    platform::Nanos until() const { return until_; }

    platform::Nanos passCost, readCost;

private:
    void handle(platform::Nanos cost) {
        platform::VirtualClock& clock = pump_.clock();
        if (lasting(clock.now())) clock.waitUntil(clock.now() + cost);
        arrive(clock.now());
    }
    void arrive(platform::Nanos now) {
        if (now < from_ || !port_.isOpen()) return;
        const platform::Nanos t = std::min(now, until_);
        const auto due = static_cast<std::uint64_t>(static_cast<long double>(t - from_) * rate_ / platform::kSecond);
        while (sent_ < due) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(due - sent_, junk_.size()));
            port_.receive(std::string_view(junk_.data(), n));
            sent_ += n;
        }
    }

    platform::VirtualEventPump& pump_;
    sim::SimulatedPort& port_;
    std::uint64_t rate_;
    platform::Nanos from_, until_;
    std::uint64_t sent_ = 0;
    std::array<char, 65536> junk_{};
};

}  // namespace testing_support
