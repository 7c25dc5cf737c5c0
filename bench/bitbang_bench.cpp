// Lumatick scrolling and Vudi playing at 25 ms on the real clock, on the
// simulated 16550 (--port sim) and on the simulated FT232R in bit-bang mode
// (--port sim:adapter=ft232r-bitbang): full passes the panel latched a
// second, bad transfers, and the CPU the whole process took while scanning,
// as a share of one core (the chip model included: it runs in the program's
// thread). The loop runs with the line thread's settings (minimal timer
// slack, real-time scheduling where allowed), as in the programs. On the 16550
// model every line change waits for the wire, sleeping and then polling the
// last stretch, as a UART's transmitter-empty wait does; the bit-bang port
// writes a column at a time and sleeps while the chip works.
//
//   bench/bitbang_bench [--benchmark_filter=...]
//
// All figures come from the models, not from a chip.

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <QComboBox>
#include <QPushButton>
#include <cstdio>
#include <ctime>
#include <map>
#include <utility>

#include "animation/vudi_window.h"
#include "platform/qt/qt_event_pump.h"
#include "platform/time/realtime.h"
#include "sim/ft232r_bitbang_chip.h"
#include "sim/panel_device.h"
#include "sim/simulated_hardware.h"
#include "ticker/text_prompt.h"
#include "ticker/ticker_window.h"

namespace {

enum Program { kLumatick = 0, kVudi = 1 };
enum Adapter { kUart16550 = 0, kFt232rBitBang = 1 };
const char* const kProgramNames[] = {"Lumatick scrolling", "Vudi playing at 25 ms"};
const char* const kAdapterNames[] = {"16550", "FT232R bit-bang"};

struct Outcome {
    double passesPerSecond = 0;
    double cpuShare = 0;
    std::uint64_t bad = 0;
};
std::map<std::pair<int, int>, Outcome> outcomes;

struct Answer final : ticker::TextPrompt {
    QString ask(QWidget*, const QString&, const QString&) override {
        return QStringLiteral("Lumatick: бегущая строка, 0123456789!");
    }
};

std::unique_ptr<platform::LoopProgram> startProgram(Program program, platform::SerialPort& port,
                                                    platform::EventPump& pump) {
    if (program == kLumatick) {
        auto w = std::make_unique<ticker::TickerWindow>(port, pump, std::make_unique<Answer>());
        w->command3()->click();
        return w;
    }
    auto w = std::make_unique<animation::VudiWindow>(port, pump);
    for (int f = 0; f < 3; ++f) {
        if (f > 0) w->ComndNext_Click();
        for (int c = 0; c < 7; ++c)
            for (int r = 0; r < 7; ++r)
                if (((f + 1) >> r) & 1) w->Label1_Click(7 * c + r);
    }
    w->Combo1_Click(w->controls().Combo1->findText("25"));
    w->controls().ComndPUSK->click();
    return w;
}

void BM_ScanRealClock(benchmark::State& state) {
    const auto program = static_cast<Program>(state.range(0));
    const auto adapter = static_cast<Adapter>(state.range(1));
    platform::QtEventPump pump;
    std::unique_ptr<platform::SerialPort> port;
    sim::SimulatedLine* line = nullptr;
    sim::Ft232rBitBangChip* chip = nullptr;
    {
        sim::SimOptions options;
        if (adapter == kFt232rBitBang) options.adapter = sim::kBitBangAdapter;
        sim::SimulatedHardware hw = sim::makeSimulatedHardware(options, pump.clock());
        line = hw.line;
        chip = hw.chip;
        port = std::move(hw.port);
    }
    sim::PanelDevice device;
    line->attach(&device);
    auto window = startProgram(program, *port, pump);

    static const platform::RealtimeOutcome realtime = platform::makeThreadRealtime();
    state.SetLabel(realtime.describe());
    platform::Clock& clock = pump.clock();
    double seconds = 0, cpu = 0;
    std::uint64_t passes = 0, columns = 0, writes = 0, ranDry = 0;
    for (auto _ : state) {
        const platform::Nanos settle = clock.now() + 200 * platform::kMillisecond;
        while (clock.now() < settle) window->step();
        line->poll();
        const std::uint64_t passes0 = device.passes(), columns0 = device.transfers();
        const std::uint64_t writes0 = chip ? chip->writes() : 0, dry0 = chip ? chip->bufferRanDry() : 0;
        const double cpu0 = bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const platform::Nanos t0 = clock.now(), t1 = t0 + 2 * platform::kSecond;
        while (clock.now() < t1) window->step();
        line->poll();
        cpu += bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        seconds += double(clock.now() - t0) / 1e9;
        passes += device.passes() - passes0;
        columns += device.transfers() - columns0;
        if (chip) writes += chip->writes() - writes0, ranDry += chip->bufferRanDry() - dry0;
    }
    bench::requireCounted(state, "the passes the panel latched", double(passes));
    Outcome o{double(passes) / seconds, cpu / seconds, device.badTransfers()};
    outcomes[{program, adapter}] = o;
    state.counters["passes_per_s"] = o.passesPerSecond;
    state.counters["cpu_pct_of_a_core"] = 100 * o.cpuShare;
    state.counters["bad_transfers"] = double(o.bad);
    if (chip) {
        state.counters["usb_writes_per_column"] = double(writes) / double(columns);
        state.counters["chip_ran_dry"] = double(ranDry);
    }
    window->quit();
}
BENCHMARK(BM_ScanRealClock)
    ->ArgNames({"vudi", "bitbang"})
    ->Args({kLumatick, kUart16550})
    ->Args({kLumatick, kFt232rBitBang})
    ->Args({kVudi, kUart16550})
    ->Args({kVudi, kFt232rBitBang})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithQt(argc, argv, [] {
        std::printf("\n%-24s %-16s %10s %14s %14s\n", "program (model)", "adapter", "passes/s", "bad transfers",
                    "CPU of a core");
        for (const auto& [key, o] : outcomes)
            std::printf("%-24s %-16s %10.1f %14llu %13.1f%%\n", kProgramNames[key.first], kAdapterNames[key.second],
                        o.passesPerSecond, static_cast<unsigned long long>(o.bad), 100 * o.cpuShare);
        for (int program : {kLumatick, kVudi}) {
            const auto uart = outcomes.find({program, kUart16550}), chip = outcomes.find({program, kFt232rBitBang});
            if (uart != outcomes.end() && chip != outcomes.end() && uart->second.passesPerSecond > 0)
                std::printf("%s: bit-bang / 16550 pass rate %.3f\n", kProgramNames[program],
                            chip->second.passesPerSecond / uart->second.passesPerSecond);
        }
    });
}
