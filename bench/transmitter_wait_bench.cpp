// How late a line change comes after the transmitter empties, on the real
// clock: the tty port on the 16550 model of the simulated adapters
// (sim:adapter=16550) writes a clock byte, then changes RTS, which waits for
// the byte to leave. The overshoot is the time from the moment the model's
// shift register emptied to the moment the wait returned.
//
//   wait             the tty port's wait: sleep to the computed end of the
//                    bytes, then ask the line status about every microsecond
//   half_byte_sleep  the wait as it once was: ask, and sleep half a byte time
//                    between asking, from the first question on
//   thread           default (the ordinary timer slack of 50 µs) or line (the
//                    line thread's settings: minimal slack, real-time
//                    scheduling where allowed)
//
//   bench/transmitter_wait_bench [--benchmark_filter=...]
//
// Figures from the model, not from a UART: the model's status register
// answers without the system call a real one costs (about a microsecond).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "bench/bench_main.h"
#include "platform/serial/tty_port.h"
#include "platform/time/clock.h"
#include "platform/time/realtime.h"
#include "sim/uart16550_model.h"

namespace {

using platform::Nanos;

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The model as the port sees it, but asked the old way: the status, then
// half a byte time of sleep, until it says empty.
void halfByteSleepWait(sim::Uart16550Model& uart, Nanos frame) {
    while (!uart.transmitterEmpty().value_or(true)) std::this_thread::sleep_for(std::chrono::nanoseconds(frame / 2));
}

void BM_TransmitterWait(benchmark::State& state) {
    const bool portWait = state.range(0) != 0;
    const bool lineThread = state.range(1) != 0;
    std::vector<double> overshoot;
    double cpu = 0, wall = 0;
    std::string settings = "default thread settings";
    // A thread of its own, so that its settings end with it.
    std::thread worker([&] {
        if (lineThread) settings = platform::makeThreadRealtime().describe();
        platform::SteadyClock clock;
        auto model = std::make_unique<sim::Uart16550Model>(clock);
        sim::Uart16550Model& uart = *model;
        platform::TtyPortOptions options;
        options.clock = &clock;
        options.warn = [](const std::string&) {};
        platform::TtyPort port(std::move(model), options);
        port.open("115200,N,8,1");
        const Nanos frame = uart.line().frameTime();
        const int rounds = 20'000;  // about two seconds of bytes
        overshoot.reserve(rounds);
        bool rts = true;
        port.setRts(rts);
        const double cpu0 = threadCpuSeconds();
        const Nanos wall0 = clock.now();
        for (int i = 0; i < rounds; ++i) {
            port.output(std::uint8_t{0xFF});
            const Nanos emptyAt = uart.line().transmitterEmptyAt();
            if (!portWait) halfByteSleepWait(uart, frame);
            rts = !rts;
            port.setRts(rts);  // the port's wait, or none left after the old one
            overshoot.push_back(double(clock.now() - emptyAt) / 1e3);
        }
        cpu = threadCpuSeconds() - cpu0;
        wall = double(clock.now() - wall0) * 1e-9;
        port.close();
    });
    for (auto _ : state) worker.join();
    if (!bench::requireCounted(state, "the waits measured", double(overshoot.size()))) return;
    std::sort(overshoot.begin(), overshoot.end());
    const auto at = [&](double p) { return overshoot[std::size_t(p * double(overshoot.size() - 1))]; };
    state.counters["overshoot_us_median"] = at(0.5);
    state.counters["overshoot_us_p90"] = at(0.9);
    state.counters["overshoot_us_p99"] = at(0.99);
    state.counters["overshoot_us_max"] = overshoot.back();
    state.counters["cpu_pct_of_one_core"] = 100.0 * cpu / wall;
    state.SetLabel(std::string(portWait ? "wait" : "half_byte_sleep") + ", " + settings);
}
BENCHMARK(BM_TransmitterWait)
    ->ArgNames({"port_wait", "line_thread"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
