// The CPU cost of sending one panel column through CommOut on the virtual
// line: the line model, the simulated panel and one event pass, with no wire
// time spent waiting. Reported against the column's wire time at 115200 baud
// (14 frames of 10 bits = 1.215 ms).

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include "panel/panel_link.h"
#include "panel/scan_loop.h"
#include "platform/loop/virtual_event_pump.h"
#include "sim/panel_device.h"
#include "sim/simulated_port.h"

namespace {

constexpr double kColumnWireSeconds = 14.0 * 10.0 / 115200.0;

void BM_CommOutColumn(benchmark::State& state) {
    platform::VirtualEventPump pump;
    sim::SimulatedPort port(pump.clock());
    sim::PanelDevice device;
    port.attach(&device);
    panel::PanelLink link(port, pump);
    link.open();
    panel::ScanLoop scan(link, nullptr);
    const std::uint8_t picture[7] = {0x7F, 0x41, 0x22, 0x14, 0x08, 0x55, 0x2A};
    scan.start(std::make_unique<panel::FunctionContent>([&](int c) { return panel::decodeColumn(picture[c]); }, false));
    const double cpuStart = bench::cpuSeconds();
    for (auto _ : state) scan.runColumn();
    const double perColumn = (bench::cpuSeconds() - cpuStart) / double(state.iterations());
    if (device.badTransfers() != 0) bench::fail(state, "the panel latched bad transfers");
    bench::requireCounted(state, "the columns the panel latched", double(device.transfers()));
    state.counters["cpu_us_per_column"] = perColumn * 1e6;
    state.counters["pct_of_wire_time"] = 100.0 * perColumn / kColumnWireSeconds;
}
BENCHMARK(BM_CommOutColumn);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
