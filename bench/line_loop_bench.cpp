// The scan alone on a line thread of its own, on the simulated line on the
// real clock: how close the panel comes to the wire limit, where the wire
// idles (between the bytes of a transfer, where each RTS change waits for
// the byte before it; and between transfers, where DTR is released and
// raised), and the CPU of the line thread.
//
//   bench/line_loop_bench [--benchmark_filter=...]
//
// `realtime` 1 gives the thread the line thread's settings (minimal timer
// slack, real-time scheduling where allowed), 0 leaves it as it starts.

#include <benchmark/benchmark.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>

#include "bench/bench_main.h"
#include "panel/panel_link.h"
#include "panel/scan_loop.h"
#include "platform/loop/loop_channel.h"
#include "platform/loop/virtual_event_pump.h"
#include "platform/time/realtime.h"
#include "sim/panel_device.h"
#include "sim/simulated_port.h"

namespace {

using platform::Nanos;

// Idle time on TXD between frames, split by whether DTR was released in between.
class IdleMeter final : public sim::LineListener {
public:
    explicit IdleMeter(Nanos frameTime) : frame_(frameTime) {}
    void onLineEvent(const platform::LineEvent& e) override {
        if (e.wire == platform::Wire::DTR && !e.level) {
            released_ = true;
            if (lastRelease_ >= 0) longestBetweenReleases = std::max(longestBetweenReleases, e.time - lastRelease_);
            lastRelease_ = e.time;
        }
        if (e.wire != platform::Wire::TXD || e.level || e.time < frameEnd_) return;
        if (frameEnd_ >= 0) (released_ ? between : inside) += e.time - frameEnd_;
        frameEnd_ = e.time + frame_;
        released_ = false;
    }
    Nanos inside = 0, between = 0;
    Nanos longestBetweenReleases = 0;

private:
    Nanos lastRelease_ = -1;
    Nanos frame_;
    Nanos frameEnd_ = -1;
    bool released_ = false;
};

// The line thread's own pump with nothing to hand over: the scan's drain
// finds no command and no timer.
class QuietPump final : public platform::EventPump {
public:
    explicit QuietPump(platform::Clock& clock) : clock_(clock) {}
    void processEvents() override {}
    void waitForEvents() override {}
    std::unique_ptr<platform::Timer> createTimer(std::function<void()>) override { return nullptr; }
    platform::Clock& clock() override { return clock_; }

private:
    platform::Clock& clock_;
};

double threadCpu(pthread_t thread) {
    clockid_t id;
    pthread_getcpuclockid(thread, &id);
    timespec ts{};
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void BM_ScanOnLineThread(benchmark::State& state) {
    const bool realtime = state.range(0) != 0;
    platform::SteadyClock clock;
    sim::SimulatedPort port(clock);
    port.shareBetweenThreads();
    sim::PanelDevice device;
    port.attach(&device);
    QuietPump pump(clock);
    panel::PanelLink link(port, pump);
    link.open();
    IdleMeter idle(port.frameTime());
    port.attach(&idle);
    panel::ScanLoop scan(link, nullptr);
    // A text's worth of columns: RTS changes as often as a scrolling text makes it.
    const std::uint8_t picture[7] = {0x7F, 0x41, 0x22, 0x14, 0x08, 0x55, 0x2A};
    scan.start(std::make_unique<panel::FunctionContent>(
        [&](int c) {
            panel::RowFlags rows{};
            for (int r = 0; r < 7; ++r) rows[r] = (picture[c] >> r) & 1;
            return rows;
        },
        false));
    constexpr double kSeconds = 3;
    double cpu = 0, wall = 0;
    std::uint64_t passes = 0, transfers = 0;
    Nanos inside = 0, between = 0;
    for (auto _ : state) {
        std::thread line([&] {
            if (realtime) platform::makeThreadRealtime();
            for (int i = 0; i < 7 * 50; ++i) scan.runColumn();  // settle: the waits learn their lead
            port.poll();
            const std::uint64_t p0 = device.passes(), t0 = device.transfers();
            const Nanos i0 = idle.inside, b0 = idle.between;
            idle.longestBetweenReleases = 0;
            const double cpu0 = threadCpu(pthread_self());
            const Nanos start = clock.now();
            while (clock.now() - start < Nanos(kSeconds * 1e9)) scan.runColumn();
            port.poll();
            wall = double(clock.now() - start) * 1e-9;
            cpu = threadCpu(pthread_self()) - cpu0;
            passes = device.passes() - p0;
            transfers = device.transfers() - t0;
            inside = idle.inside - i0;
            between = idle.between - b0;
        });
        line.join();
    }
    bench::requireCounted(state, "the passes the panel latched", double(passes));
    const double limit = 115200.0 / (10.0 * 14.0 * 7.0);
    state.counters["passes_per_s"] = double(passes) / wall;
    state.counters["pct_of_wire_limit"] = 100.0 * double(passes) / wall / limit;
    state.counters["idle_us_inside_transfer"] = double(inside) / 1e3 / double(transfers);
    state.counters["idle_us_between_transfers"] = double(between) / 1e3 / double(transfers);
    state.counters["cpu_pct_of_one_core"] = 100.0 * cpu / wall;
    state.counters["longest_ms_between_dtr_releases"] = double(idle.longestBetweenReleases) / 1e6;
    if (device.badTransfers() != 0) bench::fail(state, "the panel latched bad transfers");
    link.close();
}
BENCHMARK(BM_ScanOnLineThread)
    ->ArgName("realtime")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
