// Brightness and quiet hours on the simulated panel, on the virtual clock:
// what each lamp's lit share of time comes to, and when the panel goes dark.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "ticker_bench.h"

using platform::kMillisecond;
using platform::kSecond;
using platform::Nanos;
using testing_support::TickerBench;

namespace {

// Lumatick dimmed as asked.
struct Dimmed : TickerBench {
    // Showing Ж standing still from time 0, unless told otherwise.
    explicit Dimmed(const panel::Dimming& dimming, bool showSymbol = true) {
        window->setDimming(dimming);
        if (showSymbol) symbolAt(0, QStringLiteral("Ж"));
    }
    // How long each lamp (7 * column + row) was lit between `from` and `to`:
    // a latched column stays lit until the next latch.
    std::array<Nanos, 49> litTime(Nanos from, Nanos to) const {
        std::array<Nanos, 49> lit{};
        for (std::size_t i = 0; i + 1 < latches.size(); ++i) {
            if (latches[i].time < from || latches[i + 1].time > to) continue;
            for (int r = 0; r < 7; ++r)
                if (latches[i].rows & (1u << r))
                    lit[7 * latches[i].column + r] += latches[i + 1].time - latches[i].time;
        }
        return lit;
    }
};

bool sameWire(const std::vector<platform::LineEvent>& a, const std::vector<platform::LineEvent>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].time != b[i].time || a[i].wire != b[i].wire || a[i].level != b[i].level) return false;
    return true;
}

}  // namespace

TEST(PanelBrightness, AtFullBrightnessTheWireIsExactlyAsWithout) {
    TickerBench plain;
    plain.stringAt(0, "Hello");
    plain.runUntil(2 * kSecond);
    Dimmed full(panel::Dimming{100, std::nullopt, {}}, false);
    full.stringAt(0, "Hello");
    full.runUntil(2 * kSecond);
    ASSERT_GT(plain.line.recorder.events.size(), 10000u);
    EXPECT_TRUE(sameWire(plain.line.recorder.events, full.line.recorder.events));
}

TEST(PanelBrightness, EachLampsLitShareFallsToTheBrightness) {
    const Nanos from = 100 * kMillisecond, to = 2100 * kMillisecond;
    Dimmed full(panel::Dimming{100, std::nullopt, {}});
    full.runUntil(to + 10 * kMillisecond);
    const std::array<Nanos, 49> fullLit = full.litTime(from, to);
    for (const int percent : {10, 30, 55, 90}) {
        SCOPED_TRACE(percent);
        Dimmed b(panel::Dimming{percent, std::nullopt, {}});
        b.runUntil(to + 10 * kMillisecond);
        const std::array<Nanos, 49> lit = b.litTime(from, to);
        int lamps = 0;
        for (int k = 0; k < 49; ++k) {
            if (fullLit[k] == 0) {
                EXPECT_EQ(lit[k], 0) << "lamp " << k << " is dark in the glyph";
                continue;
            }
            ++lamps;
            EXPECT_NEAR(double(lit[k]) / double(fullLit[k]), percent / 100.0, 0.02) << "lamp " << k;
        }
        EXPECT_GT(lamps, 10);
        EXPECT_EQ(b.device.badTransfers(), 0u);
        // Every picture is still whole: the passes go on, as many fewer as the blanks take.
        EXPECT_NEAR(double(b.device.passes()) / double(full.device.passes()), percent / 100.0, 0.02);
    }
}

TEST(PanelQuietHours, TheScanRunsDarkBetweenTheTimesOfTheLocalClock) {
    // One second of line time is one minute of the local clock here.
    struct Case {
        const char* name;
        int startMinute;  // the local time at line time 0
        const char* quiet;
        Nanos darkFrom, darkUntil;  // line time; -1: not dark in the run
    } cases[] = {
        {"into the quiet hours at 22:00", 21 * 60 + 58, "22:00-07:00", 2 * kSecond, -1},
        {"out of them at 07:00, over midnight", 6 * 60 + 59, "22:00-07:00", 0, 1 * kSecond},
        {"a span within the day", 12 * 60, "12:01-12:02", 1 * kSecond, 2 * kSecond},
        {"outside them all along", 8 * 60, "22:00-07:00", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int start = c.startMinute;
        panel::Dimming dimming{100, panel::QuietHours::parse(c.quiet),
                               [start](Nanos t) { return int((start + t / kSecond) % (24 * 60)); }};
        ASSERT_TRUE(dimming.quiet);
        Dimmed b(dimming);
        b.runUntil(3 * kSecond);
        ASSERT_GT(b.latches.size(), 2000u) << "the scan runs throughout";
        EXPECT_TRUE(b.line.port.isOpen());
        for (const auto& l : b.latches) {
            // The column taken in the transfer that ended at the change may be either.
            const bool nearChange = std::llabs(l.time - c.darkFrom) < 2 * b.columnTime() ||
                                    std::llabs(l.time - c.darkUntil) < 2 * b.columnTime();
            if (nearChange) continue;
            const bool dark = c.darkFrom >= 0 && l.time >= c.darkFrom && (c.darkUntil < 0 || l.time < c.darkUntil);
            if (dark)
                ASSERT_EQ(l.rows, 0) << "at " << l.time;
            else
                ASSERT_EQ(l.rows, b.glyphRows(198, l.column)) << "at " << l.time;
        }
    }
}

TEST(PanelQuietHours, ReadsTwoDifferentTimes) {
    struct Case {
        const char* text;
        bool valid;
        int from, to;
    } cases[] = {
        {"22:00-07:00", true, 1320, 420}, {"00:00-23:59", true, 0, 1439},
        {"7:00-08:00", false, 0, 0},      {"24:00-07:00", false, 0, 0},
        {"22:60-07:00", false, 0, 0},     {"22:00-22:00", false, 0, 0},
        {"22:00 07:00", false, 0, 0},     {"", false, 0, 0},
        {"22:00-07:00x", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<panel::QuietHours> q = panel::QuietHours::parse(c.text);
        ASSERT_EQ(q.has_value(), c.valid);
        if (!q) continue;
        EXPECT_EQ(q->fromMinute, c.from);
        EXPECT_EQ(q->toMinute, c.to);
        EXPECT_EQ(q->text(), c.text);
    }
}
