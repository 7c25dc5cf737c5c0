#pragma once
// What the benchmarks share: CPU and memory readings, a real clock that
// meters the time spent waiting for the wire, Qt's event pump with its passes
// timed, and a main() that runs Google Benchmark inside a QApplication.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

#include "bench/bench_main.h"
#include "platform/loop/event_pump.h"
#include "platform/qt/qt_event_pump.h"

namespace bench {

inline double cpuSeconds(clockid_t which = CLOCK_PROCESS_CPUTIME_ID) {
    timespec ts{};
    clock_gettime(which, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// MB of a /proc/self/status field ("VmRSS", "VmHWM").
inline double statusMb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
    return 0;
}

inline void reportMemory(benchmark::State& state) {
    state.counters["VmRSS_MB"] = statusMb("VmRSS");
    state.counters["VmHWM_MB"] = statusMb("VmHWM");
}

// The real clock, keeping count of the time spent waiting on it: the port
// waits there for the wire (a line change behind earlier bytes, a full
// output queue). A program is one thread that never blocks elsewhere, so its
// time outside these waits is the CPU time it spends (an upper bound: being
// preempted only adds to it). Reading the thread's CPU clock around every
// wait instead costs a system call each time and would measure the meter.
class MeteredClock final : public platform::Clock {
public:
    platform::Nanos now() const override { return clock_.now(); }
    void waitUntil(platform::Nanos t) override {
        const platform::Nanos start = clock_.now();
        if (t <= start) return;  // the wire is already there: no wait
        clock_.waitUntil(t);
        waiting += clock_.now() - start;
        ++waits;
    }
    platform::Nanos waiting = 0;
    std::uint64_t waits = 0;

private:
    platform::SteadyClock clock_;
};

// Qt's pump, timing its event passes (timer ticks, repaints).
class TimedPump final : public platform::EventPump {
public:
    void processEvents() override {
        const platform::Nanos start = pump_.clock().now();
        pump_.processEvents();
        inEvents += pump_.clock().now() - start;
    }
    void waitForEvents() override { pump_.waitForEvents(); }
    std::unique_ptr<platform::Timer> createTimer(std::function<void()> onTick) override {
        return pump_.createTimer(std::move(onTick));
    }
    platform::Clock& clock() override { return pump_.clock(); }
    platform::Nanos inEvents = 0;

private:
    platform::QtEventPump pump_;
};

// Runs the registered benchmarks inside a QApplication (offscreen unless told
// otherwise), then `after` (a summary line, say). 1 when any of them failed.
inline int runWithQt(int argc, char** argv, const std::function<void()>& after = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (after) after();
    return anyFailed() ? 1 : 0;
}

}  // namespace bench
