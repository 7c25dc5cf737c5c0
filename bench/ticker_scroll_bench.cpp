// Lumatick scrolling a text on the simulated line on the real clock: how
// close the panel's refresh comes to what the wire allows, and what the
// program costs per column outside waiting for the wire. Run twice: with the
// port keeping line changes behind the bytes already written, and the naive
// way (RTS changed at once), so the price of correct transfers is measured.
//
//   bench/ticker_scroll_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <QApplication>
#include <QPushButton>
#include <cstdio>
#include <ctime>
#include <map>

#include "platform/qt/qt_event_pump.h"
#include "sim/panel_device.h"
#include "sim/simulated_port.h"
#include "ticker/text_prompt.h"
#include "ticker/ticker_window.h"

namespace {

struct Answer final : ticker::TextPrompt {
    QString ask(QWidget*, const QString&, const QString&) override { return text; }
    QString text;
};

struct Outcome {
    double passesPerSecond = 0;
    double transfersPerSecond = 0;
    std::uint64_t badTransfers = 0;
    std::uint64_t wrongPictures = 0;
};
std::map<bool, Outcome> outcomes;  // by orderLineChanges

// Lumatick with a text scrolling, past its first paints and ticks.
std::unique_ptr<ticker::TickerWindow> scrollingTicker(platform::SerialPort& port, platform::EventPump& pump) {
    auto answer = std::make_unique<Answer>();
    answer->text = QStringLiteral("Lumatick: бегущая строка, 0123456789!");
    auto window = std::make_unique<ticker::TickerWindow>(port, pump, std::move(answer));
    window->command3()->click();
    for (int i = 0; i < 7 * 20; ++i) window->step();
    return window;
}

void BM_ScrollingTextRealClock(benchmark::State& state) {
    const bool ordered = state.range(0) != 0;
    bench::TimedPump pump;
    bench::MeteredClock clock;
    sim::SimulatedPortOptions options;
    options.orderLineChanges = ordered;
    sim::SimulatedPort port(clock, options);
    sim::PanelDevice device;
    port.attach(&device);
    const auto program = scrollingTicker(port, pump);
    ticker::TickerWindow& window = *program;  // settle: first paints, first ticks

    // Every good latch must show what the program sent for its column: the
    // text at the current scroll offset, or at the one before when a tick
    // came in the middle of the transfer.
    const ticker::TickerState& ticker = window.state();
    const ticker::ColumnBuffer buffer(window.glyphTable(), ticker.tickerCodes());
    std::uint64_t wrongPictures = 0;
    device.onLatch = [&](const sim::PanelDevice::Latch& l) {
        const std::int64_t k = ticker.scrollOffset();
        const std::int64_t before = k == 0 ? 7 * ticker.textLength() - 8 : k - 1;
        if (l.rows != buffer[l.column + k] && l.rows != buffer[l.column + before]) ++wrongPictures;
    };

    const platform::Nanos wallStart = clock.now();
    const platform::Nanos waitStart = clock.waiting;
    const std::uint64_t waitsStart = clock.waits;
    const platform::Nanos eventsStart = pump.inEvents;
    const std::uint64_t passesStart = device.passes(), transfersStart = device.transfers();
    const std::uint64_t badStart = device.badTransfers(), repaintsStart = window.mirror().repaintRequests();
    std::int64_t columns = 0;
    for (auto _ : state) {
        for (int c = 0; c < 7; ++c) window.step();  // one full pass
        columns += 7;
    }
    port.poll();
    const double wall = double(clock.now() - wallStart) / double(platform::kSecond);
    const double programSeconds = wall - double(clock.waiting - waitStart) / double(platform::kSecond);
    device.onLatch = nullptr;

    const double columnWire = 14.0 * double(port.frameTime()) / double(platform::kSecond);  // 1.215 ms
    const double passLimit = 1.0 / (7.0 * columnWire);                                      // 117.5 /s
    Outcome o;
    o.passesPerSecond = double(device.passes() - passesStart) / wall;
    o.transfersPerSecond = double(device.transfers() - transfersStart) / wall;
    o.badTransfers = device.badTransfers() - badStart;
    o.wrongPictures = wrongPictures;
    outcomes[ordered] = o;
    // Without the ordering most transfers come out bad: what is counted is
    // the transfers the panel latched, good or bad.
    bench::requireCounted(state, "the transfers the panel latched", double(device.transfers() - transfersStart));

    state.counters["passes_per_s"] = o.passesPerSecond;
    state.counters["wire_limit_passes_per_s"] = passLimit;
    state.counters["pct_of_wire_limit"] = 100.0 * o.passesPerSecond / passLimit;
    state.counters["cpu_us_per_column"] = 1e6 * programSeconds / double(columns);
    state.counters["events_us_per_column"] = double(pump.inEvents - eventsStart) / 1e3 / double(columns);
    state.counters["waits_per_column"] = double(clock.waits - waitsStart) / double(columns);
    state.counters["bad_transfers"] = double(o.badTransfers);
    state.counters["wrong_pictures"] = double(o.wrongPictures);
    state.counters["lamp_repaints_per_s"] = double(window.mirror().repaintRequests() - repaintsStart) / wall;
    window.quit();
}
// About three seconds of wire time each.
BENCHMARK(BM_ScrollingTextRealClock)
    ->ArgName("ordered")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(350)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same program and line with the wire taking no time (a virtual clock
// that jumps): everything the program and the line model cost per column,
// with no waiting to subtract. A cross-check of the figure above.
void BM_ColumnCpuWithoutWire(benchmark::State& state) {
    platform::QtEventPump pump;
    platform::VirtualClock clock;
    sim::SimulatedPort port(clock);
    sim::PanelDevice device;
    port.attach(&device);
    const auto program = scrollingTicker(port, pump);
    ticker::TickerWindow& window = *program;
    const double cpuStart = bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    std::int64_t columns = 0;
    for (auto _ : state) {
        window.step();
        ++columns;
    }
    state.counters["cpu_us_per_column"] =
        1e6 * (bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart) / double(columns);
    if (device.badTransfers() != 0) bench::fail(state, "the panel latched bad transfers");
    bench::requireCounted(state, "the columns the panel latched", double(device.transfers()));
    window.quit();
}
BENCHMARK(BM_ColumnCpuWithoutWire);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithQt(argc, argv, [] {
        if (outcomes.count(true) && outcomes.count(false)) {
            const Outcome& good = outcomes[true];
            const Outcome& naive = outcomes[false];
            auto line = [](const char* name, const Outcome& o) {
                std::printf("%s %6.1f passes/s, %6.1f good transfers/s, %llu bad transfers, %llu wrong pictures\n",
                            name, o.passesPerSecond, o.transfersPerSecond,
                            static_cast<unsigned long long>(o.badTransfers),
                            static_cast<unsigned long long>(o.wrongPictures));
            };
            std::printf("\n");
            line("ordered line changes:", good);
            line("naive line changes:  ", naive);
            if (naive.passesPerSecond > 0)
                std::printf("ordered / naive pass rate: %.2f\n", good.passesPerSecond / naive.passesPerSecond);
            else
                std::printf("ordered / naive pass rate: the naive line never completed a good pass\n");
        }
    });
}
