/*
 * Drives a NoticeQueue by hand and checks what it shows: a base text or symbol, or a notification
 * laid over it for a number of passes or a time. The queue reads no clock here: the tests pass in
 * the time and tell it when a pass has ended. Most rules are written as scripts of steps, run one
 * after another on one queue, with the returned change flag and the shown text checked after each.
 * Two further tests cover the count of base passes and the limit on waiting notifications.
 */
#include "ticker/notice_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ticker::Notice;
using ticker::NoticePriority;
using ticker::NoticeQueue;
using ticker::Showing;

namespace {

// The queue takes the time in nanoseconds but a notice's duration in milliseconds, so only the
// clock values of a script are multiplied by this.
constexpr std::int64_t kMs = 1'000'000;

// One code per byte, with no conversion, so script texts should stay ASCII for shown() to give
// them back as written.
std::vector<std::uint8_t> codes(const std::string& s) { return {s.begin(), s.end()}; }

// What the queue shows, as the text ("" before anything, "#X" a symbol).
std::string shown(const NoticeQueue& q) {
    // Null until there is something to show. An empty base text would give "" as well, so the
    // scripts use texts that are not empty.
    const Showing* s = q.shown();
    if (!s) return "";
    if (s->symbol) return std::string("#") + char(s->code);
    return std::string(s->codes.begin(), s->codes.end());
}

// One event of a script, and what shows after it.
struct Step {
    // Held is an Info notice with its hold flag set, not a third priority.
    enum Kind { Base, Symbol, Info, Alert, Held, Pass, Time } kind;
    std::string text;      // Base, Info, Alert, Held: the text; Symbol: the character
    int repeat = 1;        // Info, Alert, Held
    std::int64_t ms = 0;   // Info, Alert, Held: durationMs; Time: the clock now
    bool changed;          // what is shown changed (the scan restarts at column 0)
    std::string expected;  // shown afterwards
};

}  // namespace

// The flag and the text are checked separately because a caller needs both. In the interrupted
// info's script, one of its two passes is played before the alert; afterwards it takes two more
// passes, not one, to reach the base, so the count starts afresh.
TEST(NoticeQueue, WhatShowsAfterEachEvent) {
    using S = Step;
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"an info plays its passes, then the base comes back",
         {{S::Base, "base", 1, 0, true, "base"},
          {S::Info, "news", 2, 0, true, "news"},
          {S::Pass, "", 1, 0, false, "news"},
          {S::Pass, "", 1, 0, true, "base"},
          {S::Pass, "", 1, 0, false, "base"}}},
        {"a repeat below one plays once",
         {{S::Base, "base", 1, 0, true, "base"}, {S::Info, "n", 0, 0, true, "n"}, {S::Pass, "", 1, 0, true, "base"}}},
        {"infos wait first in, first out",
         {{S::Base, "base", 1, 0, true, "base"},
          {S::Info, "one", 1, 0, true, "one"},
          {S::Info, "two", 1, 0, false, "one"},
          {S::Info, "three", 1, 0, false, "one"},
          {S::Pass, "", 1, 0, true, "two"},
          {S::Pass, "", 1, 0, true, "three"},
          {S::Pass, "", 1, 0, true, "base"}}},
        {"an alert interrupts an info, which then plays again whole",
         {{S::Base, "base", 1, 0, true, "base"},
          {S::Info, "info", 2, 0, true, "info"},
          {S::Pass, "", 1, 0, false, "info"},
          {S::Alert, "ALERT", 1, 0, true, "ALERT"},
          {S::Pass, "", 1, 0, true, "info"},
          {S::Pass, "", 1, 0, false, "info"},
          {S::Pass, "", 1, 0, true, "base"}}},
        {"alerts wait ahead of infos, and do not interrupt each other",
         {{S::Base, "base", 1, 0, true, "base"},
          {S::Alert, "a1", 1, 0, true, "a1"},
          {S::Info, "i1", 1, 0, false, "a1"},
          {S::Alert, "a2", 1, 0, false, "a1"},
          {S::Pass, "", 1, 0, true, "a2"},
          {S::Pass, "", 1, 0, true, "i1"},
          {S::Pass, "", 1, 0, true, "base"}}},
        {"a held one stays past its passes until the next notification",
         {{S::Base, "base", 1, 0, true, "base"},
          {S::Held, "held", 1, 0, true, "held"},
          {S::Pass, "", 1, 0, false, "held"},
          {S::Pass, "", 1, 0, false, "held"},
          {S::Info, "next", 1, 0, true, "next"},
          {S::Pass, "", 1, 0, true, "base"}}},
        {"a held one ends at new base content, which shows at once",
         {{S::Base, "old", 1, 0, true, "old"},
          {S::Held, "held", 1, 0, true, "held"},
          {S::Pass, "", 1, 0, false, "held"},
          {S::Base, "new", 1, 0, true, "new"}}},
        {"a held one with others waiting behind it gives way after its passes",
         {{S::Base, "base", 1, 0, true, "base"},
          {S::Info, "first", 1, 0, true, "first"},
          {S::Held, "held", 1, 0, false, "first"},
          {S::Info, "last", 1, 0, false, "first"},
          {S::Pass, "", 1, 0, true, "held"},
          {S::Pass, "", 1, 0, true, "last"},
          {S::Pass, "", 1, 0, true, "base"}}},
        {"new base content under an info changes the base quietly",
         {{S::Base, "old", 1, 0, true, "old"},
          {S::Info, "info", 1, 0, true, "info"},
          {S::Base, "new", 1, 0, false, "info"},
          {S::Pass, "", 1, 0, true, "new"}}},
        {"a duration ends it by the clock, whatever the passes",
         {{S::Base, "base", 1, 0, true, "base"},
          {S::Time, "", 1, 1000, false, "base"},
          {S::Info, "timed", 1, 500, true, "timed"},
          {S::Pass, "", 1, 0, false, "timed"},
          {S::Pass, "", 1, 0, false, "timed"},
          {S::Time, "", 1, 1499, false, "timed"},
          {S::Time, "", 1, 1500, true, "base"}}},
        {"a symbol comes back after a notification; it counts no passes",
         {{S::Symbol, "X", 1, 0, true, "#X"},
          {S::Pass, "", 1, 0, false, "#X"},
          {S::Info, "info", 1, 0, true, "info"},
          {S::Pass, "", 1, 0, true, "#X"}}},
        {"before any base a notification shows, then nothing",
         {{S::Info, "early", 1, 0, true, "early"}, {S::Pass, "", 1, 0, true, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeQueue q;
        // Moves only at a Time step, so the events between two of those all happen at the same
        // instant. A notice's duration counts from the value passed to notify: 500 ms from 1000
        // still shows at 1499 and is over at exactly 1500.
        std::int64_t now = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = c.steps[i];
            bool changed = false;
            switch (s.kind) {
                case S::Base: changed = q.setBase(Showing{false, 0, codes(s.text)}); break;
                // Only the first character of the step's text is used; the codes stay empty
                // because a symbol is drawn from its single code.
                case S::Symbol: changed = q.setBase(Showing{true, std::uint8_t(s.text[0]), {}}); break;
                case S::Info:
                case S::Alert:
                case S::Held:
                    changed = q.notify(Notice{codes(s.text),
                                              s.repeat,
                                              s.ms,
                                              s.kind == S::Alert ? NoticePriority::Alert : NoticePriority::Info,
                                              s.kind == S::Held,
                                              {}},
                                       now);
                    break;
                case S::Pass: changed = q.passEnded(now); break;
                case S::Time:
                    // The step gives the absolute time, not an amount to add, so the times within
                    // a script must not go backwards.
                    now = s.ms * kMs;
                    changed = q.timeIs(now);
                    break;
            }
            EXPECT_EQ(changed, s.changed);
            EXPECT_EQ(shown(q), s.expected);
        }
    }
}

TEST(NoticeQueue, CountsPassesOfTheBaseTextOnly) {
    NoticeQueue q;
    q.passEnded(0);
    EXPECT_EQ(q.basePasses(), 0u) << "nothing shown yet";
    q.setBase(Showing{false, 0, codes("base")});
    q.passEnded(0);
    // Duration 0 sets no time limit, so the three passes alone end this notice. The third brings
    // the base back, and the passEnded after the loop is then the base's second.
    q.notify(Notice{codes("n"), 3, 0, NoticePriority::Info, false, {}}, 0);
    for (int i = 0; i < 3; ++i) q.passEnded(0);
    q.passEnded(0);
    EXPECT_EQ(q.basePasses(), 2u) << "the notification's three passes are not the text's";
    EXPECT_EQ(q.waiting(), 0u);
}

TEST(NoticeQueue, AFloodKeepsTheNewestWaitingInEachLine) {
    // Infos and alerts poured in while one plays: each line keeps its newest
    // kMaxWaiting, and they play oldest first once the one shown is done.
    NoticeQueue q;
    q.setBase(Showing{false, 0, codes("base")});
    // An alert, because a first info would be interrupted by a0 and go back to waiting, which
    // would upset the counts below.
    q.notify(Notice{codes("first"), 1, 0, NoticePriority::Alert, false, {}}, 0);
    // Must be larger than kMaxWaiting, or nothing would be dropped and the expected numbers would
    // not hold.
    constexpr int kFlood = 1000;
    for (int i = 0; i < kFlood; ++i) {
        q.notify(Notice{codes("i" + std::to_string(i)), 1, 0, NoticePriority::Info, false, {}}, 0);
        q.notify(Notice{codes("a" + std::to_string(i)), 1, 0, NoticePriority::Alert, false, {}}, 0);
    }
    // The notice being shown is not counted as waiting.
    EXPECT_EQ(q.waiting(), 2 * NoticeQueue::kMaxWaiting);
    EXPECT_EQ(q.dropped(), 2 * (kFlood - NoticeQueue::kMaxWaiting));
    // The flood is numbered from 0, so with a limit of 10, for example, 990 to 999 would be kept.
    const int oldestKept = kFlood - int(NoticeQueue::kMaxWaiting);
    std::vector<std::string> played;
    // Each notice has one pass and no hold, so every passEnded retires one and the loop ends. A
    // held notice in last place would keep it running for good.
    while (q.notice()) {
        q.passEnded(0);
        // Recorded after the pass, so "first" is left out, and the check keeps out the base text
        // that follows the last notice.
        if (q.notice()) played.push_back(shown(q));
    }
    // Stops the test on a wrong size, since the lines below index into the list.
    ASSERT_EQ(played.size(), 2 * NoticeQueue::kMaxWaiting);
    EXPECT_EQ(played.front(), "a" + std::to_string(oldestKept));
    // All the kept alerts play before any info, although the two were added in turn: the alerts
    // fill the first kMaxWaiting places and the infos the rest.
    EXPECT_EQ(played[NoticeQueue::kMaxWaiting - 1], "a" + std::to_string(kFlood - 1));
    EXPECT_EQ(played[NoticeQueue::kMaxWaiting], "i" + std::to_string(oldestKept));
    EXPECT_EQ(played.back(), "i" + std::to_string(kFlood - 1));
    EXPECT_EQ(shown(q), "base");
}
