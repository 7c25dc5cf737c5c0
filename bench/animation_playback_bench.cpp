// Vudi playing frames 0..2 at 25 ms on the simulated panel.
//
// RealClock: the window, its Qt event pump and timers, the simulated line on
// the real clock (as with --port sim). Reports the full passes the panel
// latched per second against the wire limit (14 bytes x 10 bits at 115200
// baud = 1.215 ms a column, 117.5 passes a second) and the CPU per column
// spent outside waiting for the wire (wall time outside the port's waits
// on the real clock: an upper bound, preemption only adds to it).
// The time spent handling window events (Qt's event pass, the frame step's
// repaint) is shown apart.
//
// VirtualClock: the same program on the virtual line, where nothing waits:
// the scan's and the model's own work per column. The virtual pump runs no
// Qt event pass, so the repaints of the frame step are not in this figure.
//
// Both report the process's resident memory (VmRSS, VmHWM).

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <ctime>
#include <fstream>
#include <string>

#include "animation/vudi_window.h"
#include "platform/loop/virtual_event_pump.h"
#include "platform/qt/qt_event_pump.h"
#include "sim/panel_device.h"
#include "sim/simulated_port.h"

namespace {

constexpr double kColumnWireSeconds = 14.0 * 10.0 / 115200.0;
constexpr double kPassLimit = 1.0 / (7.0 * kColumnWireSeconds);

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

void BM_PlaybackRealClock(benchmark::State& state) {
    bench::TimedPump pump;
    bench::MeteredClock clock;
    sim::SimulatedPort port(clock);
    sim::PanelDevice device;
    port.attach(&device);
    animation::VudiWindow window(port, pump);
    drawThreeFrames(window);
    startAt25(window);

    std::uint64_t columns = 0, passes = 0, steps = 0;
    double seconds = 0, program = 0, events = 0;
    for (auto _ : state) {
        // Settle for a fifth of a second, then measure two seconds.
        const platform::Nanos settle = clock.now() + 200 * platform::kMillisecond;
        while (clock.now() < settle) window.step();
        const std::uint64_t passes0 = device.passes(), transfers0 = device.transfers();
        const platform::Nanos waiting0 = clock.waiting, events0 = pump.inEvents;
        const platform::Nanos t0 = clock.now(), t1 = t0 + 2 * platform::kSecond;
        // The frames play on the line's copy (the scan reads it); the
        // window's copy only edits.
        int lastFrame = window.played().playFrame();
        while (clock.now() < t1) {
            window.step();
            if (window.played().playFrame() != lastFrame) ++steps, lastFrame = window.played().playFrame();
        }
        const double wall = double(clock.now() - t0) / 1e9;
        seconds += wall;
        program += wall - double(clock.waiting - waiting0) / 1e9;
        events += double(pump.inEvents - events0) / 1e9;
        passes += device.passes() - passes0;
        columns += device.transfers() - transfers0;
    }
    if (device.badTransfers() != 0) bench::fail(state, "the panel latched bad transfers");
    bench::requireCounted(state, "the passes the panel latched", double(passes));
    bench::requireCounted(state, "the frame steps the line played", double(steps));
    const double rate = double(passes) / seconds;
    state.counters["passes_per_s"] = rate;
    state.counters["pct_of_wire_limit"] = 100.0 * rate / kPassLimit;
    state.counters["cpu_us_per_column_outside_wait"] = 1e6 * program / double(columns);
    state.counters["events_us_per_column"] = 1e6 * events / double(columns);
    state.counters["frame_steps_per_s"] = double(steps) / seconds;
    bench::reportMemory(state);
}
BENCHMARK(BM_PlaybackRealClock)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlaybackColumnVirtualClock(benchmark::State& state) {
    platform::VirtualEventPump pump;
    sim::SimulatedPort port(pump.clock());
    sim::PanelDevice device;
    port.attach(&device);
    animation::VudiWindow window(port, pump);
    drawThreeFrames(window);
    startAt25(window);
    const double cpu0 = bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state) window.step();
    const double perColumn = (bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0) / double(state.iterations());
    if (device.badTransfers() != 0) bench::fail(state, "the panel latched bad transfers");
    bench::requireCounted(state, "the columns the panel latched", double(device.transfers()));
    state.counters["cpu_us_per_column"] = perColumn * 1e6;
    state.counters["pct_of_wire_time"] = 100.0 * perColumn / kColumnWireSeconds;
    bench::reportMemory(state);
}
BENCHMARK(BM_PlaybackColumnVirtualClock);

}  // namespace

int main(int argc, char** argv) { return bench::runWithQt(argc, argv); }
