// Tapstep's output loop: how soon a new position reaches the line, whether
// the line ever falls idle, and what the loop costs in CPU while it sends.
//
//   BM_SelectionLatency   virtual clock; selections at scattered times, the
//                         latency in frames to the first frame of the new
//                         byte, for the small queue and for a 512-byte one.
//   BM_SendingOnRealClock the program itself on the simulated line on the
//                         real clock (offscreen window, Qt event loop): CPU
//                         share of one core, idle bit times, latency.
//   BM_LevelsOnRealClock  the same with levels between the positions, a new
//                         one every quarter second: the shaper's cost.
//   BM_ShaperRipple       no line: the shaper's bytes for every level from
//                         10.0 to 90.0 %, the worst deviation of the mean
//                         share over any 10, 100 and 1000 bytes, and the
//                         ripple behind an RC filter of 10 and 100 ms, for
//                         first- and second-order shaping.
//   BM_WriterOnRealClock  the port alone on the real clock, one byte per
//                         call, woken per frame or per batch of room.
//   BM_OnAPtyRealClock    the program on a real tty, the slave of a pty pair,
//                         on the real clock: the rate at which the far end
//                         receives the bytes, and how soon after a click the
//                         new byte arrives there.

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QRadioButton>
#include <QTimer>

#include "bench/bench_support.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "levels/level_shaper.h"
#include "levels/level_table.h"
#include "levels/tapstep_window.h"
#include "platform/loop/program_loop.h"
#include "platform/loop/virtual_event_pump.h"
#include "platform/qt/qt_event_pump.h"
#include "platform/serial/tty_port.h"
#include "sim/level_meter.h"
#include "sim/simulated_port.h"

namespace {

using platform::kMillisecond;
using platform::Nanos;

std::map<std::size_t, double> meanLatencyByQueue;

// Tapstep on the virtual line with the level meter on TXD: latencies in
// frames, free of the real clock's noise.
struct TapstepOnVirtualLine {
    explicit TapstepOnVirtualLine(std::size_t queueBytes)
        : port(pump.clock()), meter(9600), window(port, pump, queueBytes, platform::Twips(96)) {
        port.attach(&meter);
    }
    // A click on position k, handled in the first event pass at or after t.
    void chooseAt(Nanos t, int k) {
        pump.at(t, [this, k] { choose(k); });
    }
    void choose(int k) {
        meter.expectChange(pump.clock().now(), levels::LevelTable::spaceBitsFor(k));
        window.Option1(k)->click();
    }
    void runUntil(Nanos t) {
        platform::runProgramUntil(pump, window, t, [this](const std::string& m) { portLost = m; });
        port.poll();
        meter.advanceTo(pump.clock().now());
    }

    platform::VirtualEventPump pump;
    sim::SimulatedPort port;
    sim::LevelMeter meter;
    levels::TapstepWindow window;
    std::string portLost;
};

// A fixed scatter of selection times and positions, each different from the last.
struct Selection {
    Nanos at;
    int position;
};
std::vector<Selection> selections(int count, Nanos spacing) {
    std::vector<Selection> out;
    unsigned seed = 12345;
    int position = 0;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        position = (position + 1 + int((seed >> 16) % 8)) % 9;
        out.push_back({Nanos(i + 1) * spacing + Nanos((seed >> 8) % 1'000'000), position});
    }
    return out;
}

void BM_SelectionLatency(benchmark::State& state) {
    const auto queue = static_cast<std::size_t>(state.range(0));
    double sum = 0, most = 0;
    std::uint64_t count = 0, frames = 0, idle = 0;
    for (auto _ : state) {
        TapstepOnVirtualLine t(queue);
        const Nanos spacing = 800 * kMillisecond;  // well past a 512-byte queue's half second
        const auto plan = selections(60, spacing);
        t.chooseAt(0, 0);
        std::vector<Nanos> latencies;
        for (const Selection& s : plan)
            t.pump.at(s.at, [&t, &latencies, p = s.position] {
                if (auto l = t.meter.lastChangeLatency()) latencies.push_back(*l);
                t.choose(p);
            });
        t.runUntil(plan.back().at + spacing);
        if (!t.portLost.empty()) bench::fail(state, t.portLost);
        if (auto l = t.meter.lastChangeLatency()) latencies.push_back(*l);
        // The first selection finds the line idle and leaves at once.
        if (!latencies.empty()) latencies.erase(latencies.begin());
        for (Nanos l : latencies) {
            const double f = double(l) / double(t.meter.frameTime());
            sum += f;
            most = std::max(most, f);
            ++count;
        }
        frames += t.meter.frames();
        idle += t.meter.idleBitTimes();
    }
    bench::requireCounted(state, "the bytes the meter saw", double(frames));
    bench::requireCounted(state, "the selections measured", double(count));
    const double mean = count ? sum / double(count) : 0;
    meanLatencyByQueue[queue] = mean;
    state.counters["latency_frames_mean"] = mean;
    state.counters["latency_frames_max"] = most;
    state.counters["selections"] = double(count);
    state.counters["idle_bits_per_10k_frames"] = frames ? 1e4 * double(idle) / double(frames) : 0;
}
BENCHMARK(BM_SelectionLatency)->ArgName("queue_bytes")->Arg(1)->Arg(512)->Iterations(1)->Unit(benchmark::kMillisecond);

// Tapstep itself on the simulated line on the real clock, its window
// offscreen and Qt's event loop running, for `seconds`: `start` makes the
// first choice, `every` the next ones on a timer of `periodMs`. Counts the
// CPU share of one core, the frames and the idle bit times.
struct TapstepOnRealClock {
    explicit TapstepOnRealClock(std::size_t queue = levels::LevelOutput::kOutputQueueBytes)
        : port(pump.clock()), meter(9600), window(port, pump, queue) {
        port.attach(&meter);
    }
    void run(benchmark::State& state, int seconds, int periodMs, const std::function<void()>& start,
             const std::function<void()>& every) {
        QTimer selector;
        QObject::connect(&selector, &QTimer::timeout, every);
        QTimer::singleShot(seconds * 1000, [&] { window.close(); });
        // The user clicks on a window already painted; the first paint of a
        // process loads its fonts, which takes longer than the FIFO lasts.
        QApplication::processEvents();
        start();
        selector.start(periodMs);
        const double cpu0 = bench::cpuSeconds();
        const Nanos wall0 = pump.clock().now();
        platform::runProgramLoop(pump, window, [&](const std::string& m) { bench::fail(state, m); });
        const double cpu = bench::cpuSeconds() - cpu0;
        const double wall = double(pump.clock().now() - wall0) * 1e-9;
        meter.advanceTo(pump.clock().now());
        bench::requireCounted(state, "the bytes the meter saw", double(meter.frames()));
        state.counters["cpu_pct_of_one_core"] = 100.0 * cpu / wall;
        state.counters["frames"] = double(meter.frames());
        state.counters["idle_bits_per_10k_frames"] =
            meter.frames() ? 1e4 * double(meter.idleBitTimes()) / double(meter.frames()) : 0;
    }

    platform::QtEventPump pump;
    sim::SimulatedPort port;
    sim::LevelMeter meter;
    levels::TapstepWindow window;
};

void BM_SendingOnRealClock(benchmark::State& state) {
    const auto queue = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        TapstepOnRealClock t(queue);
        std::vector<double> latencies;
        int next = 0;
        // A selection every quarter second, as a restless user might (the
        // deep queue needs longer to show its latency at all).
        t.run(
            state, 4, queue > 64 ? 700 : 250, [&] { t.window.Option1(0)->click(); },
            [&] {
                if (auto l = t.meter.lastChangeLatency()) latencies.push_back(double(*l) / double(t.meter.frameTime()));
                next = (next + 4) % 9;
                t.meter.expectChange(t.pump.clock().now(), levels::LevelTable::spaceBitsFor(next));
                t.window.Option1(next)->click();
            });
        bench::requireCounted(state, "the selections measured", double(latencies.size()));
        double sum = 0, most = 0;
        for (double l : latencies) sum += l, most = std::max(most, l);
        state.counters["latency_frames_mean"] = latencies.empty() ? 0 : sum / double(latencies.size());
        state.counters["latency_frames_max"] = most;
    }
}
BENCHMARK(BM_SendingOnRealClock)
    ->ArgName("queue_bytes")
    ->Arg(1)
    ->Arg(512)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same with levels between the positions, a new one every quarter second.
void BM_LevelsOnRealClock(benchmark::State& state) {
    for (auto _ : state) {
        TapstepOnRealClock t;
        int step = 0;
        t.run(
            state, 4, 250, [&] { t.window.setLevel(levels::Level{437}); },
            [&] {
                step = (step + 1) % 7;
                t.window.setLevel(levels::Level{117 + 113 * step});
            });
    }
}
BENCHMARK(BM_LevelsOnRealClock)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shares of the bytes the shaper sends for one level, after the first
// few that settle the mix: space bit times per frame.
std::vector<int> shaperShares(int order, int permille, int bytes) {
    levels::LevelShaper shaper(order);
    shaper.setLevel(levels::Level{permille});
    std::vector<int> shares;
    for (int i = 0; i < bytes + 16; ++i) {
        const int share = 1 + 8 - std::popcount(shaper.next());
        if (i >= 16) shares.push_back(share);
    }
    return shares;
}

// Worst deviation, in percent of the bit times, of the mean over any `window` bytes.
double worstWindow(const std::vector<int>& shares, int window, int permille) {
    long long sum = 0;
    double worst = 0;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        sum += shares[i];
        if (i >= std::size_t(window)) sum -= shares[i - std::size_t(window)];
        if (i + 1 >= std::size_t(window))
            worst = std::max(worst, std::abs(10.0 * double(sum) / window - permille / 10.0));
    }
    return worst;
}

// Peak-to-peak ripple, in percent of the swing, behind a first-order RC
// filter of time constant `tau` fed the byte shares (one byte: 10 bit times
// at 9600 baud), once it has settled. The ripple within each byte, which a
// position has too, is left out: it depends on the filter alone.
double rcRipple(const std::vector<int>& shares, double tau) {
    const double a = std::exp(-(10.0 / 9600.0) / tau);
    double v = 0;
    for (std::size_t i = 0; i < 2000 && i < shares.size(); ++i) v += shares[i];
    v /= std::min<std::size_t>(2000, shares.size());
    double lo = 1e9, hi = -1e9;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        v = a * v + (1 - a) * shares[i];
        if (i > std::size_t(10 * tau * 960)) lo = std::min(lo, v), hi = std::max(hi, v);
    }
    return 10.0 * (hi - lo);
}

void BM_ShaperRipple(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    for (auto _ : state) {
        double w10 = 0, w100 = 0, w1000 = 0, rc10 = 0, rc100 = 0;
        for (int permille = levels::Level::kMin; permille <= levels::Level::kMax; ++permille) {
            const std::vector<int> shares = shaperShares(order, permille, 6000);
            w10 = std::max(w10, worstWindow(shares, 10, permille));
            w100 = std::max(w100, worstWindow(shares, 100, permille));
            w1000 = std::max(w1000, worstWindow(shares, 1000, permille));
            rc10 = std::max(rc10, rcRipple(shares, 0.010));
            rc100 = std::max(rc100, rcRipple(shares, 0.100));
        }
        state.counters["worst_pct_over_10_bytes"] = w10;
        state.counters["worst_pct_over_100_bytes"] = w100;
        state.counters["worst_pct_over_1000_bytes"] = w1000;
        state.counters["rc_10ms_ripple_pct_pp"] = rc10;
        state.counters["rc_100ms_ripple_pct_pp"] = rc100;
    }
    // What one byte's choice costs.
    levels::LevelShaper shaper(order);
    shaper.setLevel(levels::Level{437});
    const auto t0 = std::chrono::steady_clock::now();
    unsigned sink = 0;
    for (int i = 0; i < 10'000'000; ++i) sink += shaper.next();
    benchmark::DoNotOptimize(sink);
    state.counters["ns_per_byte"] =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / 1e7;
}
BENCHMARK(BM_ShaperRipple)->ArgName("order")->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the writer's wake-ups cost on the real clock, whose waits end in a
// spin: once per frame (a queue of one byte given in the port's options)
// against once per batch of room (the same queue set through the port).
void BM_WriterOnRealClock(benchmark::State& state) {
    const bool batched = state.range(0) != 0;
    for (auto _ : state) {
        platform::SteadyClock clock;
        sim::SimulatedPortOptions options;
        options.outputQueueBytes = 1;
        sim::SimulatedPort port(clock, options);
        port.open("9600,N,8,1");
        if (batched) port.setOutputQueueLimit(1);
        const double cpu0 = bench::cpuSeconds();
        const Nanos end = clock.now() + 2 * platform::kSecond;
        std::uint64_t bytes = 0;
        while (clock.now() < end) port.output(std::uint8_t{0xF0}), ++bytes;
        bench::requireCounted(state, "the bytes written", double(bytes));
        state.counters["cpu_pct_of_one_core"] = 100.0 * (bench::cpuSeconds() - cpu0) / 2.0;
        port.close();
    }
}
BENCHMARK(BM_WriterOnRealClock)
    ->ArgName("batched_wakeups")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The far end of a pty pair, read on a thread of its own so that arrivals
// are stamped as they come: how many bytes, and when each new byte value
// first arrived.
class PtyReader {
public:
    using Time = std::chrono::steady_clock::time_point;
    struct Arrival {
        Time at;
        std::uint8_t byte;
    };
    explicit PtyReader(int master) : master_(master), thread_([this] { run(); }) {}
    ~PtyReader() {
        stop_ = true;
        thread_.join();
    }
    std::uint64_t bytes() const { return bytes_; }
    Time first() const { return first_; }
    Time last() const { return last_; }
    std::vector<Arrival> changes() {
        std::lock_guard lock(mutex_);
        return changes_;
    }

private:
    void run() {
        char buf[4096];
        int previous = -1;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            const Time now = std::chrono::steady_clock::now();
            if (bytes_ == 0) first_ = now;
            last_ = now;
            bytes_ += static_cast<std::uint64_t>(n);
            for (ssize_t i = 0; i < n; ++i) {
                const auto b = static_cast<std::uint8_t>(buf[i]);
                if (b == previous) continue;
                previous = b;
                std::lock_guard lock(mutex_);
                changes_.push_back({now, b});
            }
        }
    }
    int master_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> bytes_{0};
    Time first_{}, last_{};
    std::mutex mutex_;
    std::vector<Arrival> changes_;
    std::thread thread_;
};

void BM_OnAPtyRealClock(benchmark::State& state) {
    const int seconds = 5;
    for (auto _ : state) {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            bench::fail(state, "no pty pair");
            return;
        }
        platform::TtyPortOptions options;
        options.consoleActivePath = "/nonexistent/console-list";
        platform::TtyPort port(::ptsname(master), options);
        platform::QtEventPump pump;
        double worst = 0, sum = 0;
        int clicks = 0;
        {
            PtyReader reader(master);
            levels::TapstepWindow window(port, pump);
            struct Click {
                PtyReader::Time at;
                std::uint8_t byte;
            };
            std::vector<Click> clickTimes;
            int next = 0;
            QTimer selector;
            QObject::connect(&selector, &QTimer::timeout, [&] {
                next = (next + 4) % 9;
                clickTimes.push_back({std::chrono::steady_clock::now(), levels::LevelTable::byteFor(next)});
                window.Option1(next)->click();
            });
            QTimer::singleShot(seconds * 1000, [&] { window.close(); });
            QApplication::processEvents();
            window.Option1(0)->click();
            selector.start(250);
            platform::runProgramLoop(pump, window, [&](const std::string& message) { bench::fail(state, message); });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const double span = std::chrono::duration<double>(reader.last() - reader.first()).count();
            bench::requireCounted(state, "the bytes at the far end", double(reader.bytes()));
            state.counters["bytes_per_s"] = span > 0 ? double(reader.bytes() - 1) / span : 0;
            // Each click against the first arrival of its byte after it.
            const auto changes = reader.changes();
            for (const Click& c : clickTimes) {
                for (const auto& a : changes) {
                    if (a.at < c.at || a.byte != c.byte) continue;
                    const double ms = std::chrono::duration<double, std::milli>(a.at - c.at).count();
                    worst = std::max(worst, ms);
                    sum += ms;
                    ++clicks;
                    break;
                }
            }
        }
        ::close(master);
        bench::requireCounted(state, "the clicks seen at the far end", clicks);
        state.counters["click_to_far_end_ms_mean"] = clicks ? sum / clicks : 0;
        state.counters["click_to_far_end_ms_max"] = worst;
        state.counters["clicks"] = clicks;
    }
}
BENCHMARK(BM_OnAPtyRealClock)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithQt(argc, argv, [] {
        if (meanLatencyByQueue.count(1) && meanLatencyByQueue.count(512) && meanLatencyByQueue[1] > 0)
            std::printf("latency ratio, 512-byte queue / small queue: %.1f (%.1f frames / %.1f frames)\n",
                        meanLatencyByQueue[512] / meanLatencyByQueue[1], meanLatencyByQueue[512],
                        meanLatencyByQueue[1]);
    });
}
