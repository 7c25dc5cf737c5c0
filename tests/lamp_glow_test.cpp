// What the eye sees of the simulated panel: each lamp as bright as its share
// of lit time over the last few scan periods, fed by what the panel latched
// from a real scan on the virtual line.

#include "sim/lamp_glow.h"

#include <gtest/gtest.h>

#include <functional>

#include "panel_bench.h"

using platform::Nanos;
using testing_support::PanelBench;

namespace {

// A different pattern in every column, so that a lit column is recognised.
constexpr std::uint8_t kPicture[7] = {0x7F, 0x41, 0x22, 0x14, 0x08, 0x55, 0x2A};

struct GlowBench {
    GlowBench() {
        bench.device.onLatch = [this](const sim::PanelDevice::Latch& l) {
            bench.latches.push_back(l);
            glow.latch(l.time, l.column, l.rows);
        };
    }
    Nanos now() { return bench.line.pump.clock().now(); }
    void idle(Nanos d) { bench.line.pump.clock().waitUntil(now() + d); }
    // The scan of a program, one column at a time; false once the port failed.
    bool scanColumns(int n) {
        for (int i = 0; i < n; ++i) try {
                scan.runColumn();
            } catch (const platform::PortError&) {
                return false;
            }
        return true;
    }
    void startScan() {
        scan.start(
            std::make_unique<panel::FunctionContent>([](int c) { return panel::decodeColumn(kPicture[c]); }, false));
    }

    PanelBench bench;
    // Seven transfers of fourteen frames at 115200 8N1.
    const Nanos scanPeriod = 7 * 14 * bench.line.port.frameTime();
    sim::LampGlow glow{scanPeriod};
    panel::ScanLoop scan{bench.link, nullptr};
};

}  // namespace

TEST(LampGlow, ShowsTheWholePictureOnlyWhileTheScanRuns) {
    struct Case {
        const char* name;
        std::function<void(GlowBench&)> script;
        double lastColumn;  // brightness of the column latched last (its lit lamps)
        double others;      // of the lit lamps of every other column
    } cases[] = {
        {"nothing sent yet", [](GlowBench& g) { g.idle(50 * platform::kMillisecond); }, 0.0, 0.0},
        {"running scan",
         [](GlowBench& g) {
             g.startScan();
             g.scanColumns(7 * 10 + 3);
         },
         1.0, 1.0},
        {"running scan, seen in the middle of a transfer",
         [](GlowBench& g) {
             g.startScan();
             g.scanColumns(7 * 10 + 3);
             g.idle(5 * g.bench.line.port.frameTime());
         },
         1.0, 1.0},
        {"paused scan (a dialog open)",
         [](GlowBench& g) {
             g.startScan();
             g.scanColumns(7 * 10 + 3);
             g.idle(10 * g.scanPeriod);
         },
         1.0, 0.0},
        {"paused for two of the five periods: the rest fades",
         [](GlowBench& g) {
             g.startScan();
             g.scanColumns(7 * 10 + 3);
             g.idle(2 * g.scanPeriod);
         },
         1.0, 0.6},
        {"one column held, sent over and over",
         [](GlowBench& g) {
             g.bench.link.frame.columnIndex = 4;
             g.bench.link.frame.rowFlags = panel::decodeColumn(kPicture[4]);
             for (int i = 0; i < 70; ++i) g.bench.link.CommOut();
         },
         1.0, 0.0},
        {"device gone mid-scan",
         [](GlowBench& g) {
             g.bench.line.port.unplugAt(g.now() + 5 * g.scanPeriod + 3 * g.bench.line.port.frameTime());
             g.startScan();
             EXPECT_FALSE(g.scanColumns(7 * 10)) << "the scan meets the unplugged device";
             g.idle(10 * g.scanPeriod);
         },
         1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlowBench g;
        c.script(g);
        const auto b = g.glow.brightness(g.now());
        const int last = g.bench.latches.empty() ? -1 : g.bench.latches.back().column;
        for (int col = 0; col < 7; ++col)
            for (int r = 0; r < 7; ++r) {
                const double lit = col == last ? c.lastColumn : c.others;
                EXPECT_NEAR(b[7 * col + r], (kPicture[col] >> r) & 1 ? lit : 0.0, 1e-6)
                    << "column " << col << ", row " << r;
            }
    }
}

TEST(LampGlow, ASteadyScanDoesNotFlickerWhereverTheWindowEnds) {
    GlowBench g;
    g.startScan();
    g.scanColumns(7 * 8);
    const Nanos frame = g.bench.line.port.frameTime();
    for (int column = 0; column < 7; ++column) {
        g.scanColumns(1);
        // Looked at anywhere during the next transfer, which is under way.
        for (Nanos seen = 0; seen < 14 * frame; seen += frame / 3) {
            SCOPED_TRACE(testing::Message() << "after column " << column << ", " << seen << " ns on");
            const auto b = g.glow.brightness(g.now() + seen);
            for (int k = 0; k < 49; ++k) EXPECT_NEAR(b[k], (kPicture[k / 7] >> (k % 7)) & 1, 1e-6) << k;
        }
    }
}
