#include "sim/vcd_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "panel/scan_loop.h"
#include "panel_bench.h"
#include "sigrok_decode.h"

using testing_support::PanelBench;

namespace {

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A few columns of a real scan, traced.
std::filesystem::path traceOfAScan(const std::string& name, int columns) {
    auto path = std::filesystem::temp_directory_path() / name;
    PanelBench bench;
    // Not at time 0: a start bit there would coincide with the dump's initial values.
    bench.line.pump.clock().waitUntil(platform::kMillisecond);
    sim::VcdTrace trace(path.string(), bench.line.port.levels());
    bench.line.port.attach(&trace);
    panel::ScanLoop scan(bench.link, nullptr);
    scan.start(
        std::make_unique<panel::FunctionContent>([](int c) { return panel::decodeColumn(0x55 >> (c % 2)); }, false));
    for (int i = 0; i < columns; ++i) scan.runColumn();
    bench.link.close();
    trace.finish();
    return path;
}

}  // namespace

TEST(VcdTrace, DeclaresTheThreeWiresAndStartsFromTheirLevels) {
    auto path = traceOfAScan("vcd_header_test.vcd", 2);
    std::string vcd = readAll(path);
    for (const char* needle :
         {"$timescale 1 ns $end", "$var wire 1 ! TXD $end", "$var wire 1 \" RTS $end", "$var wire 1 # DTR $end",
          // attached after Open raised RTS and DTR
          "$dumpvars\n1!\n1\"\n1#\n$end"})
        EXPECT_NE(vcd.find(needle), std::string::npos) << needle;
    std::filesystem::remove(path);
}

TEST(VcdTrace, UnwritablePathIsAClearError) {
    try {
        sim::VcdTrace trace("/nonexistent-folder/trace.vcd", {});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/trace.vcd"), std::string::npos);
    }
}

// An ordinary logic-analyser tool reads the trace back: a UART decoder on
// TXD sees nothing but the clock bytes.
TEST(VcdTrace, SigrokDecodesOnlyClockBytesFromAScanTrace) {
    if (!testing_support::sigrokInstalled()) GTEST_SKIP() << "sigrok-cli is not installed";
    auto path = traceOfAScan("vcd_sigrok_test.vcd", 14);
    const auto bytes = testing_support::sigrokUartBytes(path, 115200);
    EXPECT_EQ(bytes.exitStatus, 0);
    ASSERT_EQ(bytes.count.size(), 1u) << "first: " << bytes.count.begin()->first;
    EXPECT_EQ(bytes.count.begin()->first, "FF");
    EXPECT_EQ(bytes.count.begin()->second, 14u * 14u);
    std::filesystem::remove(path);
}
