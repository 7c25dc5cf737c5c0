// Vudi dimmed as Lumatick is: the same blank transfers between the columns,
// the same quiet hours, from the scan they share.

#include <gtest/gtest.h>

#include <array>

#include "animation_fixture.h"

using platform::kMillisecond;
using platform::kSecond;
using platform::Nanos;
using testing_support::VudiOnVirtualLine;

namespace {

// Lit time of each lamp (7 * column + row) from the latches between two times.
std::array<Nanos, 49> litTime(const VudiOnVirtualLine& v, Nanos from, Nanos to) {
    std::array<Nanos, 49> lit{};
    for (std::size_t i = 0; i + 1 < v.latches.size(); ++i) {
        if (v.latches[i].time < from || v.latches[i + 1].time > to) continue;
        for (int r = 0; r < 7; ++r)
            if (v.latches[i].rows & (1u << r))
                lit[7 * v.latches[i].column + r] += v.latches[i + 1].time - v.latches[i].time;
    }
    return lit;
}

// One frame (row 0 lit in every column) playing from the start.
std::unique_ptr<VudiOnVirtualLine> playing(const panel::Dimming& dimming) {
    auto v = std::make_unique<VudiOnVirtualLine>();
    v->window->setDimming(dimming);
    v->drawFrames(1);
    v->click(v->ui().ComndPUSK);
    return v;
}

}  // namespace

TEST(VudiDimming, BrightnessAndQuietHoursComeFromTheScan) {
    const Nanos from = 100 * kMillisecond, to = 1100 * kMillisecond;
    auto full = playing(panel::Dimming{});
    full->runUntil(to + 10 * kMillisecond);
    auto dim = playing(panel::Dimming{30, std::nullopt, {}});
    dim->runUntil(to + 10 * kMillisecond);
    const std::array<Nanos, 49> fullLit = litTime(*full, from, to), dimLit = litTime(*dim, from, to);
    int lamps = 0;
    for (int k = 0; k < 49; ++k) {
        if (fullLit[k] == 0) continue;
        ++lamps;
        EXPECT_NEAR(double(dimLit[k]) / double(fullLit[k]), 0.30, 0.02) << "lamp " << k;
    }
    EXPECT_EQ(lamps, 7);
    EXPECT_EQ(dim->device.badTransfers(), 0u);

    // Quiet from the second second (one second of line time a minute of the clock).
    auto quiet = playing(panel::Dimming{100, panel::QuietHours::parse("12:01-12:05"),
                                        [](Nanos t) { return int(12 * 60 + t / kSecond); }});
    quiet->runUntil(2 * kSecond);
    ASSERT_GT(quiet->latches.size(), 1000u);
    for (const auto& l : quiet->latches) {
        if (l.time > kSecond - 2 * quiet->columnTime() && l.time < kSecond + 2 * quiet->columnTime()) continue;
        ASSERT_EQ(l.rows, l.time < kSecond ? 1 : 0) << "at " << l.time;
    }
}
