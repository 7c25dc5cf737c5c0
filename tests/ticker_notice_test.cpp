// Lumatick's notifications and scroll settings on the virtual line: when a
// notification starts and ends on the panel, and how the text steps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ticker_bench.h"

using platform::kMillisecond;
using platform::kSecond;
using platform::Nanos;
using testing_support::TickerBench;
using ticker::NoticeEntry;
using ticker::NoticePriority;
using ticker::ScrollSettings;

namespace {

// What was on the panel, latch by latch: the text shown (unpadded) and its
// scroll offset, each run of equal pairs once, with the time of its first latch.
struct Seen {
    std::string text;
    std::int64_t offset;
    Nanos from;
    int firstColumn;
    bool operator==(const Seen& o) const { return text == o.text && offset == o.offset; }
};

struct Watched : TickerBench {
    explicit Watched(const ScrollSettings& scrolling = {}) {
        window->setScrolling(scrolling);
        onLatch = [this](const Latch& l) {
            const ticker::Showing* s = window->state().notices().shown();
            std::string text = s ? std::string(s->codes.begin(), s->codes.end()) : "";
            // " AB  " → "AB"
            while (!text.empty() && text.back() == ' ') text.pop_back();
            if (!text.empty() && text.front() == ' ') text.erase(0, 1);
            const Seen now{text, window->state().scrollOffset(), l.time, l.column};
            if (seen.empty() || !(seen.back() == now)) seen.push_back(now);
        };
    }
    void notifyAt(Nanos t, NoticeEntry entry) {
        at(t, [this, entry] {
            notifiedAt.push_back(now());
            window->notifyEntered(entry);
        });
    }
    // The texts in the order they showed, each run once.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Seen& s : seen)
            if (out.empty() || out.back() != s.text) out.push_back(s.text);
        return out;
    }
    // The offsets `text` showed through, in order, in its first appearance from `after` on.
    std::vector<std::int64_t> offsetsOf(const std::string& text, Nanos after = 0) const {
        std::vector<std::int64_t> out;
        bool in = false;
        for (const Seen& s : seen) {
            if (s.from < after) continue;
            if (s.text == text) {
                in = true;
                out.push_back(s.offset);
            } else if (in) {
                break;
            }
        }
        return out;
    }
    std::vector<Seen> seen;
    std::vector<Nanos> notifiedAt;
};

NoticeEntry notice(const char* text, int repeat = 1, NoticePriority priority = NoticePriority::Info,
                   std::int64_t durationMs = 0, bool hold = false) {
    return NoticeEntry{QString::fromUtf8(text), repeat, durationMs, priority, hold};
}

// 0, 1, …, wrap - 1, `passes` times over.
std::vector<std::int64_t> passesOf(int length, int passes) {
    std::vector<std::int64_t> out;
    for (int p = 0; p < passes; ++p)
        for (int k = 0; k < 7 * (length - 1); ++k) out.push_back(k);
    return out;
}

}  // namespace

TEST(TickerNotification, StartsAtColumn0AfterTheTransferInProgressPlaysItsPassesThenTheTextFromItsStart) {
    Watched b;
    b.stringAt(10 * kMillisecond, "base");
    b.notifyAt(1234 * kMillisecond, notice("ab", 2));
    b.runUntil(10 * kSecond);

    ASSERT_EQ(b.notifiedAt.size(), 1u);
    // The transfer under way when it came latches as it was; the next is column 0 of the notification.
    std::size_t i = 0;
    while (b.latches[i].time < b.notifiedAt[0]) ++i;
    const std::size_t first = i + 1;
    EXPECT_EQ(b.latches[first].column, 0);
    EXPECT_EQ(b.latches[i].column, (b.latches[i - 1].column + 1) % 7) << "the transfer in progress ends as it was";
    for (std::size_t k = first; k < first + 7; ++k)
        EXPECT_EQ(b.latches[k].rows, 0) << "offset 0: the notification's leading space, column " << k - first;

    // " AB  ": five characters, 28 steps a pass, exactly two passes.
    EXPECT_EQ(b.offsetsOf("AB"), passesOf(5, 2));
    EXPECT_EQ(b.texts(), (std::vector<std::string>{"BASE", "AB", "BASE"}));
    // The base text again from its start, the first column at column 0.
    const std::vector<std::int64_t> after = b.offsetsOf("BASE", b.notifiedAt[0]);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), 0);
    // The pass ended in a drain: the transfer in progress latched as it was, the next is column 0.
    for (const Seen& s : b.seen)
        if (s.text == "BASE" && s.from > b.notifiedAt[0]) {
            std::size_t k = 0;
            while (b.latches[k].time < s.from) ++k;
            EXPECT_EQ(b.latches[k + 1].column, 0);
            break;
        }
    EXPECT_EQ(b.device.badTransfers(), 0u);
}

TEST(TickerNotification, OrderOverTheRunningText) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, NoticeEntry>> notices;  // at ms, what
        std::vector<std::string> texts;                    // in the order they showed
    } cases[] = {
        {"first in, first out",
         {{500, notice("one")}, {510, notice("two")}, {520, notice("three")}},
         {"BASE", "ONE", "TWO", "THREE", "BASE"}},
        {"an alert interrupts an info, which plays again after it",
         {{500, notice("info")}, {900, notice("alert", 1, NoticePriority::Alert)}},
         {"BASE", "INFO", "ALERT", "INFO", "BASE"}},
        {"an alert goes ahead of waiting infos",
         {{500, notice("a1", 1, NoticePriority::Alert)},
          {510, notice("i1")},
          {520, notice("a2", 1, NoticePriority::Alert)}},
         {"BASE", "A1", "A2", "I1", "BASE"}},
        {"a held one stays until the next message",
         {{500, notice("held", 1, NoticePriority::Info, 0, true)}, {9000, notice("next")}},
         {"BASE", "HELD", "NEXT", "BASE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched b;
        b.stringAt(10 * kMillisecond, "base");
        for (const auto& [ms, n] : c.notices) b.notifyAt(ms * kMillisecond, n);
        b.runUntil(20 * kSecond);
        EXPECT_EQ(b.texts(), c.texts);
    }
    // The held one passed again and again until then (4.2 s a pass): its offset 0 came back.
    Watched h;
    h.stringAt(10 * kMillisecond, "base");
    h.notifyAt(500 * kMillisecond, notice("held", 1, NoticePriority::Info, 0, true));
    h.runUntil(9 * kSecond);
    EXPECT_EQ(h.texts(), (std::vector<std::string>{"BASE", "HELD"}));
    std::vector<std::int64_t> offsets = h.offsetsOf("HELD");
    EXPECT_GE(std::count(offsets.begin(), offsets.end(), 0), 2);
}

TEST(TickerNotification, ADurationEndsItAtTheFirstTransferEndAfterItsTime) {
    for (const int durationMs : {50, 250, 2000}) {
        SCOPED_TRACE(durationMs);
        Watched b;
        b.stringAt(10 * kMillisecond, "base");
        b.notifyAt(300 * kMillisecond, notice("timed", 1, NoticePriority::Info, durationMs));
        b.runUntil(3 * kSecond);
        ASSERT_EQ(b.texts(), (std::vector<std::string>{"BASE", "TIMED", "BASE"}));
        Nanos back = -1;
        for (const Seen& s : b.seen)
            if (s.text == "BASE" && s.from > b.notifiedAt[0]) {
                back = s.from;
                EXPECT_EQ(s.firstColumn, 0);
                break;
            }
        const Nanos due = b.notifiedAt[0] + durationMs * kMillisecond;
        // Taken before the column that follows the due time; latched at its end.
        EXPECT_GE(back, due);
        EXPECT_LE(back, due + 2 * b.columnTime());
    }
}

TEST(TickerScrolling, StepPauseAndLoopsOnTheLineClock) {
    struct Case {
        const char* name;
        ScrollSettings scrolling;
    } cases[] = {
        {"default: 100 ms a step", {}},         {"20 ms, the fastest", {20, 0, 0}},
        {"1000 ms, the slowest", {1000, 0, 0}}, {"a pause of 700 ms on the first full character", {100, 700, 0}},
        {"a pause at 20 ms", {20, 45, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched b(c.scrolling);
        b.stringAt(0, "ab");  // " AB  ": 28 steps a pass
        const Nanos step = c.scrolling.stepMs * kMillisecond, pause = c.scrolling.pauseMs * kMillisecond;
        const Nanos pass = 28 * step + pause;
        b.runUntil(2 * pass);
        // Offset o of pass p first shows in the transfer after Timer1's tick
        // at p * pass + o * step, the pause added from offset 8 on: ticks keep
        // their phase through the pause, pass after pass.
        int checked = 0;
        for (const Seen& s : b.seen) {
            if (s.text != "AB" || s.from == b.seen.front().from) continue;  // offset 0 from the command on
            const Nanos p = s.from / pass;
            const Nanos due = p * pass + s.offset * step + (s.offset >= 8 ? pause : 0);
            EXPECT_GE(s.from, due) << "offset " << s.offset << " pass " << p;
            EXPECT_LE(s.from, due + 2 * b.columnTime()) << "offset " << s.offset << " pass " << p;
            ++checked;
        }
        EXPECT_GE(checked, 2 * 28 - 1);
    }
}

TEST(TickerScrolling, LoopsEndTheProgramAfterThatManyPassesOfTheText) {
    for (const std::uint64_t loops : {1u, 3u}) {
        SCOPED_TRACE(loops);
        Watched b({20, 0, loops});
        b.stringAt(0, "ab");
        // A notification's passes are not the text's, nor is the pass it interrupted.
        b.notifyAt(110 * kMillisecond, notice("x", 2));
        b.runUntil(10 * kSecond);
        ASSERT_TRUE(b.window->finished());
        // Ticks every 20 ms: five of the text; the notification (" X  ", 21
        // steps a pass) from the sixth, two passes; then `loops` passes of 28
        // steps; the end in the drain of that tick, the transfer under way
        // never latched.
        const Nanos step = 20 * kMillisecond;
        const Nanos lastTick = Nanos(5 + 2 * 21 + 28 * loops) * step;
        const Nanos end = b.latches.back().time;
        EXPECT_GE(end, lastTick - 2 * b.columnTime());
        EXPECT_LE(end, lastTick + b.columnTime());
        EXPECT_FALSE(b.line.port.isOpen());
    }
}
