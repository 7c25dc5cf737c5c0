// Vudi playing frames 0..2 at 25 ms on the simulated panel.
//
// RealClock: the window, its Qt event pump and timers, the simulated line on
// the real clock (as with --port sim). Reports the full passes the panel
// latched per second against the wire limit (14 bytes x 10 bits at 115200
// baud = 1.215 ms a column, 117.5 passes a second) and the CPU per column
// spent outside waiting for the wire (the port's waits are metered by a
// clock that wraps the real one).
// The time spent handling window events (Qt's event pass, the frame step's
// repaint) is shown apart.
//
// VirtualClock: the same program on the virtual line, where nothing waits:
// the scan's and the model's own work per column. The virtual pump runs no
// Qt event pass, so the repaints of the frame step are not in this figure.
//
// Both report the process's resident memory (VmRSS, VmHWM).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <ctime>
#include <fstream>
#include <string>

#include "animation/vudi_window.h"
#include "platform/qt_event_pump.h"
#include "platform/simulated_port.h"
#include "platform/virtual_event_pump.h"
#include "sim/panel_device.h"

namespace {

constexpr double kColumnWireSeconds = 14.0 * 10.0 / 115200.0;
constexpr double kPassLimit = 1.0 / (7.0 * kColumnWireSeconds);

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// kB of a /proc/self/status field ("VmRSS", "VmHWM").
double statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size()));
    return 0;
}

// The real clock, with the CPU spent inside its waits counted apart. Each
// metered wait costs about one thread-CPU read (a system call) outside the
// interval it measures; that cost is calibrated and taken off again.
class MeteredClock final : public platform::Clock {
public:
    explicit MeteredClock(platform::Clock& inner) : inner_(inner) {}
    platform::Nanos now() const override { return inner_.now(); }
    void waitUntil(platform::Nanos t) override {
        const platform::Nanos w0 = inner_.now();
        if (t <= w0) return;
        const double c0 = threadCpuSeconds();
        inner_.waitUntil(t);
        waitingCpu += threadCpuSeconds() - c0;
        ++waits;
    }
    double waitingCpu = 0;
    std::uint64_t waits = 0;

private:
    platform::Clock& inner_;
};

double cpuReadCost() {
    constexpr int n = 200000;
    const double c0 = threadCpuSeconds();
    for (int i = 0; i < n; ++i) threadCpuSeconds();
    return (threadCpuSeconds() - c0) / n;
}

// Qt's pump, with the time spent handling events counted apart.
class MeteredPump final : public platform::EventPump {
public:
    void processEvents() override {
        const platform::Nanos t0 = inner_.clock().now();
        inner_.processEvents();
        eventsNs += inner_.clock().now() - t0;
    }
    void waitForEvents() override { inner_.waitForEvents(); }
    std::unique_ptr<platform::Timer> createTimer(std::function<void()> onTick) override {
        return inner_.createTimer(std::move(onTick));
    }
    platform::Clock& clock() override { return inner_.clock(); }
    platform::Nanos eventsNs = 0;

private:
    platform::QtEventPump inner_;
};

void drawThreeFrames(animation::VudiWindow& w) {
    // Frame f: pattern f + 1 in every column.
    for (int f = 0; f < 3; ++f) {
        if (f > 0) w.ComndNext_Click();
        for (int c = 0; c < 7; ++c)
            for (int r = 0; r < 7; ++r)
                if (((f + 1) >> r) & 1) w.Label1_Click(7 * c + r);
    }
}

void startAt25(animation::VudiWindow& w) {
    w.Combo1_Click(w.controls().Combo1->findText("25"));
    w.controls().ComndPUSK->click();
}

void reportMemory(benchmark::State& state) {
    state.counters["VmRSS_MB"] = statusKb("VmRSS") / 1024.0;
    state.counters["VmHWM_MB"] = statusKb("VmHWM") / 1024.0;
}

void BM_PlaybackRealClock(benchmark::State& state) {
    MeteredPump pump;
    MeteredClock clock(pump.clock());
    platform::SimulatedPort port(clock);
    sim::PanelDevice device;
    port.attach(&device);
    animation::VudiWindow window(port, pump);
    drawThreeFrames(window);
    startAt25(window);

    std::uint64_t columns = 0, passes = 0, steps = 0;
    double seconds = 0, cpu = 0, waiting = 0, events = 0;
    std::uint64_t waits = 0;
    const double readCost = cpuReadCost();
    for (auto _ : state) {
        // Settle for a fifth of a second, then measure two seconds.
        const platform::Nanos settle = clock.now() + 200 * platform::kMillisecond;
        while (clock.now() < settle) window.step();
        const std::uint64_t passes0 = device.passes(), transfers0 = device.transfers();
        const int frame0 = window.state().playFrame();
        const double cpu0 = threadCpuSeconds();
        const double wait0 = clock.waitingCpu;
        const std::uint64_t waits0 = clock.waits;
        const platform::Nanos events0 = pump.eventsNs;
        const platform::Nanos t0 = clock.now(), t1 = t0 + 2 * platform::kSecond;
        int lastFrame = frame0;
        while (clock.now() < t1) {
            window.step();
            if (window.state().playFrame() != lastFrame) ++steps, lastFrame = window.state().playFrame();
        }
        seconds += double(clock.now() - t0) / 1e9;
        cpu += threadCpuSeconds() - cpu0;
        waiting += clock.waitingCpu - wait0;
        waits += clock.waits - waits0;
        events += double(pump.eventsNs - events0) / 1e9;
        passes += device.passes() - passes0;
        columns += device.transfers() - transfers0;
    }
    if (device.badTransfers() != 0) state.SkipWithError("the panel latched bad transfers");
    const double rate = double(passes) / seconds;
    state.counters["passes_per_s"] = rate;
    state.counters["pct_of_wire_limit"] = 100.0 * rate / kPassLimit;
    state.counters["cpu_us_per_column_outside_wait"] =
        1e6 * (cpu - waiting - double(waits) * readCost) / double(columns);
    state.counters["metering_us_per_column"] = 1e6 * double(waits) * readCost / double(columns);
    state.counters["events_us_per_column"] = 1e6 * events / double(columns);
    state.counters["frame_steps_per_s"] = double(steps) / seconds;
    reportMemory(state);
}
BENCHMARK(BM_PlaybackRealClock)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlaybackColumnVirtualClock(benchmark::State& state) {
    platform::VirtualEventPump pump;
    platform::SimulatedPort port(pump.clock());
    sim::PanelDevice device;
    port.attach(&device);
    animation::VudiWindow window(port, pump);
    drawThreeFrames(window);
    startAt25(window);
    const double cpu0 = threadCpuSeconds();
    for (auto _ : state) window.step();
    const double perColumn = (threadCpuSeconds() - cpu0) / double(state.iterations());
    if (device.badTransfers() != 0) state.SkipWithError("the panel latched bad transfers");
    state.counters["cpu_us_per_column"] = perColumn * 1e6;
    state.counters["pct_of_wire_time"] = 100.0 * perColumn / kColumnWireSeconds;
    reportMemory(state);
}
BENCHMARK(BM_PlaybackColumnVirtualClock);

}  // namespace

int main(int argc, char** argv) {
    // The window is built but never needs a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
