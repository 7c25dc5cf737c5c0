// Lumatick and Vudi on the simulated FT232R in bit-bang mode against the
// same program on the simulated 16550, on the virtual clock: the panel must
// latch the same pictures in the same order, as often, with no bad transfer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "animation/vudi_window.h"
#include "bitbang_line.h"
#include "levels/level_output.h"
#include "platform/loop/program_loop.h"
#include "platform/loop/virtual_event_pump.h"
#include "sim/ft232r_bitbang_chip.h"
#include "sim/panel_device.h"
#include "sim/simulated_hardware.h"
#include "ticker_bench.h"

using platform::Nanos;
using sim::PanelDevice;

namespace {

constexpr Nanos ms = platform::kMillisecond;

enum class Adapter { Uart16550, Ft232rBitBang };

// A program's port on the virtual clock, with the simulated panel on its line.
struct PanelLine {
    explicit PanelLine(Adapter adapter, sim::Ft232rModel model = {}) {
        testing_support::qtTestApp();
        sim::SimOptions options;
        if (adapter == Adapter::Ft232rBitBang) {
            options.adapter = sim::kBitBangAdapter;
            options.chipClock = model.ticksPerBaud;
            options.chipJitter = model.jitter;
        }
        sim::SimulatedHardware hw = sim::makeSimulatedHardware(options, pump.clock());
        line = hw.line;
        chip = hw.chip;
        port = std::move(hw.port);
        line->attach(&device);
        line->attach(&recorder);
        device.onLatch = [this](const PanelDevice::Latch& l) { latches.push_back(l); };
    }

    // For each column, the rows it showed, each change once, in order.
    std::array<std::vector<std::uint8_t>, 7> columnHistories() const {
        std::array<std::vector<std::uint8_t>, 7> out;
        for (const auto& l : latches)
            if (out[l.column].empty() || out[l.column].back() != l.rows) out[l.column].push_back(l.rows);
        return out;
    }
    // Full passes (columns 0 to 6 in a row) latched a second, from `from` on.
    double passesPerSecond(Nanos from, Nanos to) const {
        int passes = 0, next = 0;
        for (const auto& l : latches) {
            if (l.time < from || l.time > to) continue;
            next = l.column == next ? next + 1 : (l.column == 0 ? 1 : 0);
            if (next == 7) ++passes, next = 0;
        }
        return passes / (double(to - from) / platform::kSecond);
    }

    platform::VirtualEventPump pump;
    std::unique_ptr<platform::SerialPort> port;
    sim::SimulatedLine* line = nullptr;
    sim::Ft232rBitBangChip* chip = nullptr;  // with the bit-bang adapter
    PanelDevice device;
    testing_support::LineRecorder recorder;
    std::vector<PanelDevice::Latch> latches;
};

// The start bits on TXD: each from its falling edge to the next rising one.
struct StartBits {
    double meanNs = 0, shortestNs = 0, longestNs = 0;
    std::size_t count = 0;
};
StartBits startBits(const testing_support::LineRecorder& recorder) {
    StartBits out;
    Nanos fell = -1;
    double sum = 0;
    for (const platform::LineEvent& e : recorder.of(platform::Wire::TXD)) {
        if (!e.level) {
            fell = e.time;
        } else if (fell >= 0) {
            const double width = double(e.time - fell);
            out.shortestNs = out.count == 0 ? width : std::min(out.shortestNs, width);
            out.longestNs = std::max(out.longestNs, width);
            sum += width;
            ++out.count;
            fell = -1;
        }
    }
    out.meanNs = out.count ? sum / double(out.count) : 0;
    return out;
}

// Times are from the moment the program's window had loaded (the port
// opened): the bit-bang port measures the chip's clock as it opens, which
// takes a tenth of a second or so.
struct PanelTrace {
    std::array<std::vector<std::uint8_t>, 7> columns;
    double passesPerSecond;
    std::uint64_t bad;
    std::vector<std::pair<std::uint8_t, Nanos>> column0Changes;  // rows of column 0 and when they first showed
};

PanelTrace summary(const PanelLine& p, Nanos loaded, Nanos from, Nanos to) {
    PanelTrace r{p.columnHistories(), p.passesPerSecond(loaded + from, loaded + to), p.device.badTransfers(), {}};
    for (const auto& l : p.latches)
        if (l.column == 0 && (r.column0Changes.empty() || r.column0Changes.back().first != l.rows))
            r.column0Changes.emplace_back(l.rows, l.time - loaded);
    return r;
}

// The same changes in the same order; the last one may fall on either side
// of the end of the run.
void expectSameTrace(const PanelTrace& uart, const PanelTrace& bitbang, Nanos lag) {
    for (int c = 0; c < 7; ++c) {
        SCOPED_TRACE("column " + std::to_string(c));
        ASSERT_GT(uart.columns[c].size(), 5u);
        const std::size_t n = std::min(uart.columns[c].size(), bitbang.columns[c].size());
        EXPECT_LE(std::max(uart.columns[c].size(), bitbang.columns[c].size()) - n, 1u);
        EXPECT_TRUE(std::equal(uart.columns[c].begin(), uart.columns[c].begin() + n, bitbang.columns[c].begin()));
    }
    const std::size_t n = std::min(uart.column0Changes.size(), bitbang.column0Changes.size());
    ASSERT_LE(std::max(uart.column0Changes.size(), bitbang.column0Changes.size()) - n, 1u);
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR(double(bitbang.column0Changes[i].second), double(uart.column0Changes[i].second), double(lag))
            << "change " << i;
    EXPECT_EQ(uart.bad, 0u);
    EXPECT_EQ(bitbang.bad, 0u);
    std::printf("passes per second: 16550 %.1f, FT232R bit-bang %.1f\n", uart.passesPerSecond, bitbang.passesPerSecond);
    EXPECT_NEAR(bitbang.passesPerSecond / uart.passesPerSecond, 1.0, 0.05)
        << bitbang.passesPerSecond << " against " << uart.passesPerSecond << " passes/s";
}

}  // namespace

// On chip models whose clock is not the table's (a quarter of it, as
// measured on FT232Rs, or the table's own) and whose ticks wander by up to
// three ticks: once the port has measured the clock at open, the start bits
// on the wire are 115200 baud's 8.68 us on average, and the panel latches
// what it latches over the 16550, as often.
TEST(BitBangPrograms, LumatickScrollsTheSameTextOnTheChipAsOnTheUart) {
    auto run = [](Adapter a, sim::Ft232rModel model, StartBits* bits) {
        PanelLine p(a, model);
        auto prompt = std::make_unique<testing_support::ScriptedPrompt>();
        testing_support::ScriptedPrompt* answers = prompt.get();
        std::vector<std::string> errors;
        ticker::TickerWindow window(*p.port, p.pump, std::move(prompt));
        const Nanos loaded = p.pump.clock().now();
        p.pump.at(loaded + 5 * ms, [&] {
            answers->answers.push_back(QStringLiteral("Lumatick: бегущая строка 0123"));
            window.command3()->click();
        });
        const Nanos end = 3 * platform::kSecond;
        platform::runProgramUntil(p.pump, window, loaded + end, [&](const std::string& m) { errors.push_back(m); });
        EXPECT_TRUE(errors.empty());
        if (bits) *bits = startBits(p.recorder);
        PanelTrace trace = summary(p, loaded, 100 * ms, end);
        window.quit();
        return trace;
    };
    const PanelTrace uart = run(Adapter::Uart16550, {}, nullptr);
    struct Case {
        double ticksPerBaud, jitter;
    } cases[] = {{4, 2}, {4, 3}, {16, 3}, {16, 0.5}, {4, 0}};
    const double bitNs = 1e9 / 115200;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clock=" << c.ticksPerBaud << " jitter=" << c.jitter);
        sim::Ft232rModel model;
        model.ticksPerBaud = c.ticksPerBaud;
        model.jitter = c.jitter;
        StartBits bits;
        const PanelTrace chip = run(Adapter::Ft232rBitBang, model, &bits);
        // A scroll step reaches the panel with the next pass on either line;
        // the chip runs a few columns ahead of its pins.
        expectSameTrace(uart, chip, 2 * 9 * ms + 5 * ms);
        ASSERT_GT(bits.count, 10000u);
        std::printf("clock=%g jitter=%g: start bits %.3f us on average (%.2f to %.2f)\n", c.ticksPerBaud, c.jitter,
                    bits.meanNs / 1000, bits.shortestNs / 1000, bits.longestNs / 1000);
        EXPECT_NEAR(bits.meanNs / bitNs, 1.0, 0.02);
    }
}

TEST(BitBangPrograms, VudiPlaysTheSameFramesOnTheChipAsOnTheUart) {
    PanelTrace runs[2];
    for (Adapter a : {Adapter::Uart16550, Adapter::Ft232rBitBang}) {
        PanelLine p(a);
        platform::Twips twips{96.0};
        animation::VudiWindow window(*p.port, p.pump, twips);
        // Frame f has the pattern f + 1 in every column: every latch names its frame.
        for (int f = 0; f < 4; ++f) {
            if (f > 0) window.ComndNext_Click();
            for (int c = 0; c < 7; ++c)
                for (int r = 0; r < 7; ++r)
                    if (((f + 1) >> r) & 1) window.Label1_Click(7 * c + r);
        }
        window.Combo1_Click(0);  // 25 ms
        const Nanos loaded = p.pump.clock().now();
        p.pump.at(loaded + 10 * ms, [&] { window.ComndPUSK_Click(); });
        const Nanos end = 2 * platform::kSecond;
        std::vector<std::string> errors;
        platform::runProgramUntil(p.pump, window, loaded + end, [&](const std::string& m) { errors.push_back(m); });
        EXPECT_TRUE(errors.empty());
        runs[int(a)] = summary(p, loaded, 100 * ms, end);
        window.quit();
    }
    ASSERT_GT(runs[0].column0Changes.size(), 60u) << "a frame every 25 ms";
    expectSameTrace(runs[0], runs[1], 2 * 9 * ms + 5 * ms);
}

TEST(BitBangPrograms, AChipPulledOutMidScanStopsLumatickWithOneMessage) {
    PanelLine p(Adapter::Ft232rBitBang);
    auto prompt = std::make_unique<testing_support::ScriptedPrompt>();
    prompt->answers.push_back(QStringLiteral("unplug"));
    ticker::TickerWindow window(*p.port, p.pump, std::move(prompt));
    window.command3()->click();
    const Nanos unplug = p.pump.clock().now() + 300 * ms;
    p.chip->unplugAt(unplug);
    std::vector<std::string> reports;
    platform::runProgramUntil(p.pump, window, unplug + 700 * ms, [&](const std::string& m) { reports.push_back(m); });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("unplugged"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("sim:adapter=ft232r-bitbang"), std::string::npos) << reports[0];
    EXPECT_FALSE(window.busy());
    EXPECT_TRUE(window.hasLostPort());
    ASSERT_FALSE(p.latches.empty());
    EXPECT_LT(p.latches.back().time, unplug) << "what the chip still held never reached the panel";
    EXPECT_GT(p.latches.size(), 200u);
    window.quit();
    EXPECT_EQ(p.device.badTransfers(), 0u) << "no half transfer either, even as the port closes";
}

// Tapstep's loop on the chip: its byte back to back at the baud rate, and a
// new position on the line within the chip's buffer (256 ticks, under 7 ms
// at 9600 baud) and a frame or two.
TEST(BitBangPrograms, TapstepRepeatsItsByteAtTheBaudRateAndANewOneFollowsWithinMilliseconds) {
    testing_support::ChipLine line;
    levels::LevelOutput out(*line.port, line.pump);
    out.open();
    const Nanos opened = line.pump.clock().now();
    out.select(2);
    const Nanos change = opened + platform::kSecond;
    line.pump.at(change, [&] { out.select(6); });
    while (line.pump.clock().now() < opened + 2 * platform::kSecond) out.step();
    line.chip->poll();

    // Each frame opens with 1 + position bit times at space; the clock
    // measured at open puts the bit time within 1 % of 9600 baud's.
    const double bitNs = 1e9 / 9600;
    struct Frame {
        Nanos at;
        int position;
    };
    std::vector<Frame> frames;
    Nanos fell = -1;
    for (const platform::LineEvent& e : line.recorder.of(platform::Wire::TXD)) {
        if (!e.level) fell = e.time;
        if (e.level && fell >= 0) frames.push_back({fell, int(std::lround(double(e.time - fell) / bitNs)) - 1});
    }
    int inFirstSecond = 0;
    Nanos firstNew = -1;
    for (const Frame& f : frames) {
        if (f.at >= opened + 100 * ms && f.at < opened + 900 * ms) ++inFirstSecond;
        if (f.position == 6 && firstNew < 0) firstNew = f.at;
        ASSERT_TRUE(f.position == 2 || f.position == 6) << f.position << " at " << f.at;
        if (firstNew >= 0) {
            ASSERT_EQ(f.position, 6) << "the old byte never comes back";
        }
    }
    EXPECT_NEAR(inFirstSecond / 0.8, 960.0, 960.0 * 0.01) << "frames back to back at 9600 8N1";
    ASSERT_GE(firstNew, change);
    std::printf("Tapstep on the chip: %.1f frames/s, a new position on the line after %.2f ms\n", inFirstSecond / 0.8,
                double(firstNew - change) / double(ms));
    EXPECT_LE(firstNew - change, 12 * ms);
}
