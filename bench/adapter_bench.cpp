// The panel and Tapstep on each adapter model, on the virtual clock: every
// figure is line time as the model of the adapter and its driver gives it,
// not a measurement of hardware.
//
//   BM_PanelOnAdapter    passes per second of a test picture and the
//                        transfers the panel did not latch as sent, for the
//                        wait the driver table picks and for the LSR-first
//                        wait every driver got before it
//   BM_TapstepOnAdapter  how soon a new position reaches the line, idle bit
//                        times between frames, bytes a second
//
//   bench/adapter_bench          (a summary table follows the benchmark output)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "levels/level_output.h"
#include "levels/level_table.h"
#include "panel/panel_link.h"
#include "platform/loop/virtual_event_pump.h"
#include "platform/serial/tty_port.h"
#include "sim/adapters.h"
#include "sim/level_meter.h"
#include "sim/panel_device.h"
#include "sim/usb_serial_model.h"

namespace {

using platform::kMillisecond;
using platform::kSecond;
using platform::LineOrdering;
using platform::Nanos;

std::string adapterAt(std::int64_t i) { return std::string(sim::kAdapterNames.at(static_cast<std::size_t>(i))); }

// The tty port on an adapter model, on the virtual clock.
struct AdapterLine {
    AdapterLine(const std::string& adapter, LineOrdering ordering)
        : model(sim::makeAdapterModel(adapter, pump.clock()).release()), port(owned(), options(ordering)) {}
    platform::TtyPortOptions options(LineOrdering ordering) {
        platform::TtyPortOptions o;
        o.ordering = ordering;
        o.clock = &pump.clock();
        o.warn = [](const std::string&) {};  // the warning is the tests' business
        return o;
    }
    // The devices on the line may go first: the port's close reaches none of them.
    ~AdapterLine() { model->line().detachAll(); }
    std::unique_ptr<platform::SerialDevice> owned() { return std::unique_ptr<platform::SerialDevice>(model); }
    Nanos now() { return pump.clock().now(); }

    platform::VirtualEventPump pump;
    sim::AdapterModel* model;  // owned by the port
    platform::TtyPort port;
};

// The panel on it, each latch checked against the column being sent.
struct PanelOnAdapter {
    PanelOnAdapter(const std::string& adapter, LineOrdering ordering)
        : line(adapter, ordering), link(line.port, line.pump) {
        line.model->line().attach(&device);
        device.onLatch = [this](const sim::PanelDevice::Latch& l) {
            if (l.column != sending || l.rows != rows) ++wrong;
        };
        link.open();
    }
    void sendPasses(int passes) {
        static constexpr std::uint8_t kPicture[7] = {0x7F, 0x41, 0x22, 0x14, 0x08, 0x55, 0x2A};
        for (int p = 0; p < passes; ++p)
            for (int c = 0; c < 7; ++c) {
                sending = c;
                rows = static_cast<std::uint8_t>(kPicture[c] ^ (p & 1 ? 0x7F : 0));
                link.frame.columnIndex = static_cast<std::int16_t>(c);
                for (int r = 0; r < 7; ++r) link.frame.rowFlags[r] = (rows >> r) & 1;
                link.CommOut();
                ++sent;
            }
        line.model->line().poll();
    }
    // Transfers not latched exactly as sent: malformed, lost, or with wrong bits.
    std::uint64_t bad() const { return sent - (device.transfers() - wrong); }

    AdapterLine line;
    sim::PanelDevice device;
    panel::PanelLink link;
    int sending = -1;
    std::uint8_t rows = 0;
    std::uint64_t sent = 0, wrong = 0;
};

struct PanelFigures {
    double passesPerSecond = 0;
    double controlRequestsPerColumn = 0;
    std::uint64_t bad = 0, sent = 0;
};
std::map<std::pair<std::string, bool>, PanelFigures> panelFigures;  // by adapter, LSR-first

void BM_PanelOnAdapter(benchmark::State& state) {
    const std::string adapter = adapterAt(state.range(0));
    const bool lsrFirst = state.range(1) != 0;
    // About a second of line time on a UART, several on a USB adapter.
    const int passes = adapter == "16550" ? 120 : 20;
    PanelFigures f;
    for (auto _ : state) {
        PanelOnAdapter p(adapter, lsrFirst ? LineOrdering::LsrFirst : LineOrdering::ByDriver);
        const Nanos start = p.line.now();
        p.sendPasses(passes);
        const double seconds = double(p.line.now() - start) / double(kSecond);
        f.passesPerSecond = seconds > 0 ? double(p.device.passes()) / seconds : 0;
        f.bad = p.bad();
        f.sent = p.sent;
        if (auto* usb = dynamic_cast<sim::UsbSerialModel*>(p.line.model))
            f.controlRequestsPerColumn = double(usb->controlRequests()) / double(p.sent);
    }
    bench::requireCounted(state, "the transfers sent", double(f.sent));
    panelFigures[{adapter, lsrFirst}] = f;
    state.SetLabel(adapter + (lsrFirst ? " lsr-first" : " table"));
    state.counters["passes_per_s"] = f.passesPerSecond;
    state.counters["bad_transfers"] = double(f.bad);
    state.counters["transfers_sent"] = double(f.sent);
    state.counters["control_requests_per_column"] = f.controlRequestsPerColumn;
}
BENCHMARK(BM_PanelOnAdapter)
    ->ArgNames({"adapter", "lsr_first"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

struct TapstepFigures {
    double latencyMeanMs = 0, latencyMaxMs = 0, idlePer10k = 0, bytesPerSecond = 0;
    int changesSeen = 0;  // new positions whose latency the meter measured
};
std::map<std::string, TapstepFigures> tapstepFigures;

void BM_TapstepOnAdapter(benchmark::State& state) {
    const std::string adapter = adapterAt(state.range(0));
    const Nanos length = 30 * kSecond;
    TapstepFigures f;
    for (auto _ : state) {
        AdapterLine line(adapter, LineOrdering::ByDriver);
        sim::LevelMeter meter(9600);
        line.model->line().attach(&meter);
        levels::LevelOutput output(line.port, line.pump);
        output.open();
        output.select(0);
        // A new position at scattered times, each different from the last.
        unsigned seed = 12345;
        int position = 0;
        Nanos next = 200 * kMillisecond;
        double sum = 0, most = 0;
        int count = 0;
        while (line.now() < length) {
            output.step();
            if (line.now() < next) continue;
            line.model->line().poll();
            meter.advanceTo(line.now());
            if (auto l = meter.lastChangeLatency(); l && !meter.changePending()) {
                sum += double(*l);
                most = std::max(most, double(*l));
                ++count;
            }
            seed = seed * 1103515245u + 12345u;
            position = (position + 1 + int((seed >> 16) % 8)) % levels::LevelTable::kPositions;
            meter.expectChange(line.now(), levels::LevelTable::spaceBitsFor(position));
            output.select(position);
            next += 150 * kMillisecond + Nanos((seed >> 8) % 200) * kMillisecond;
        }
        line.model->line().poll();
        meter.advanceTo(line.now());
        f.changesSeen = count;
        f.latencyMeanMs = count ? sum / count / 1e6 : 0;
        f.latencyMaxMs = most / 1e6;
        f.idlePer10k = meter.frames() ? 1e4 * double(meter.idleBitTimes()) / double(meter.frames()) : 0;
        f.bytesPerSecond = double(meter.frames()) / (double(line.now()) / double(kSecond));
    }
    bench::requireCounted(state, "the bytes the meter saw", f.bytesPerSecond);
    bench::requireCounted(state, "the new positions the meter saw", f.changesSeen);
    tapstepFigures[adapter] = f;
    state.SetLabel(adapter);
    state.counters["latency_ms_mean"] = f.latencyMeanMs;
    state.counters["latency_ms_max"] = f.latencyMaxMs;
    state.counters["idle_bits_per_10k_frames"] = f.idlePer10k;
    state.counters["bytes_per_s"] = f.bytesPerSecond;
}
BENCHMARK(BM_TapstepOnAdapter)->ArgName("adapter")->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);

void printSummary() {
    std::printf("\nFigures from the adapter models on the virtual clock, not from hardware.\n");
    std::printf("\nPanel, 115200 8N1: passes/s and transfers not latched as sent\n");
    std::printf("%-8s %-10s %9s %14s %16s\n", "adapter", "ordering", "passes/s", "bad transfers", "requests/column");
    for (const auto& [key, f] : panelFigures)
        std::printf("%-8s %-10s %9.2f %6llu of %-5llu %16.1f\n", key.first.c_str(), key.second ? "lsr-first" : "table",
                    f.passesPerSecond, static_cast<unsigned long long>(f.bad), static_cast<unsigned long long>(f.sent),
                    f.controlRequestsPerColumn);
    std::printf("\nTapstep, 9600 8N1: a new position to the line, idle bit times, bytes/s\n");
    std::printf("%-8s %12s %11s %15s %9s\n", "adapter", "latency mean", "latency max", "idle bits/10k", "bytes/s");
    for (const auto& [adapter, f] : tapstepFigures)
        std::printf("%-8s %9.2f ms %8.2f ms %15.2f %9.1f\n", adapter.c_str(), f.latencyMeanMs, f.latencyMaxMs,
                    f.idlePer10k, f.bytesPerSecond);
}

}  // namespace

int main(int argc, char** argv) {
    const int status = bench::runBenchmarks(argc, argv);
    printSummary();
    return status;
}
