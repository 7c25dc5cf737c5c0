/*
 * Runs the real window against a simulated serial line and panel device in virtual time. Button
 * presses, an unplug or a close are scheduled on the bench, then runUntil() plays them out while
 * the window's timer moves the scroll and its scan sends one column per transfer. The tests judge
 * the result mainly by what the device latched, compared with the glyph table, the scroll offset
 * or the on-screen lamps. Events must be scheduled before the run that is to reach them.
 */
#include "ticker/ticker_window.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <map>
#include <set>

#include "ticker_bench.h"

using platform::kMillisecond;
using platform::Nanos;
using testing_support::TickerBench;

namespace {

constexpr int kZhe = 198, kA = 'A';

std::uint8_t latchedAt(const TickerBench& b, int column) { return b.device.rows(column); }

// Every time the device latched, the scroll offset the window had then.
std::vector<std::int64_t> offsetsSeen(TickerBench& b, Nanos until) {
    // Many latches fall within one 100 ms step, so a value is recorded just when it differs from
    // the one before. A wrap still shows up, as 20 followed by 0.
    std::vector<std::int64_t> seen;
    b.onLatch = [&](const TickerBench::Latch&) {
        const std::int64_t k = b.window->state().scrollOffset();
        if (seen.empty() || seen.back() != k) seen.push_back(k);
    };
    b.runUntil(until);
    // The callback holds a reference to the local vector, so it must be removed before the
    // function returns; a later run would otherwise write to a dead object.
    b.onLatch = nullptr;
    return seen;
}

}  // namespace

TEST(TickerWindow, LoadOpensThePortWithBothLinesUpAndSendsNothing) {
    TickerBench b;
    EXPECT_TRUE(b.line.port.isOpen());
    EXPECT_EQ(b.line.port.settings().baud, 115200);
    EXPECT_TRUE(b.line.port.levels().rts);
    EXPECT_TRUE(b.line.port.levels().dtr);
    EXPECT_TRUE(b.window->timer1().isActive());
    EXPECT_EQ(b.window->timer1().interval(), 100);
    EXPECT_EQ(b.window->glyphTable()('A', 0), 0x7C) << "the glyph table is built at load";

    // Two seconds cover about twenty ticks. The timer runs from load on, so this shows that a tick
    // by itself starts no transfer.
    b.runUntil(2 * platform::kSecond);  // Timer1 ticks, nobody presses anything
    EXPECT_TRUE(b.line.recorder.of(platform::Wire::TXD).empty());
    EXPECT_EQ(b.device.transfers(), 0u);
    EXPECT_FALSE(b.window->busy());
    for (int k = 0; k < panel::kCells; ++k) ASSERT_FALSE(b.window->mirror().isLit(k)) << k;
}

TEST(TickerWindow, WhatTheUserSees) {
    TickerBench b;
    const platform::Twips twips = platform::Twips::forScreen();
    ticker::TickerWindow& w = *b.window;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Lumatick"));
    EXPECT_EQ(w.size(), QSize(twips.px(3945), twips.px(2745)));
    EXPECT_EQ(w.geometry().topLeft(), twips.point(10230, 7830));
    EXPECT_EQ(w.command3()->text(), QStringLiteral("String"));
    EXPECT_EQ(w.command1()->text(), QStringLiteral("Symbol"));
    EXPECT_EQ(w.command3()->geometry(), twips.rect(2760, 120, 855, 495));
    EXPECT_EQ(w.command1()->geometry(), twips.rect(2760, 840, 855, 495));
    EXPECT_EQ(w.mirror().lampRect(0), twips.rect(120, 120, 255, 255));
    // Lamp 48 is the last of the 7 by 7 grid, six steps of 360 twips right of and below lamp 0.
    EXPECT_EQ(w.mirror().lampRect(48), twips.rect(120 + 6 * 360, 120 + 6 * 360, 255, 255));
    EXPECT_EQ(w.focusWidget(), w.command1()) << "\"Symbol\" has the focus";

    std::vector<QWidget*> tabStops;
    QWidget* at = &w;
    // The focus chain is a ring that leads back to the window, which ends the loop. The result has
    // "Symbol" before "String", although "String" sits higher in the window.
    do {
        at = at->nextInFocusChain();
        if (at->focusPolicy() & Qt::TabFocus) tabStops.push_back(at);
    } while (at != &w);
    EXPECT_EQ(tabStops, (std::vector<QWidget*>{w.command1(), w.command3()}));

    b.symbolAt(10 * kMillisecond, "x");
    b.stringAt(20 * kMillisecond, "y");
    b.runUntil(30 * kMillisecond);
    using Asked = std::pair<QString, QString>;
    EXPECT_EQ(b.prompt->asked, (std::vector<Asked>{{QStringLiteral("Input"), QStringLiteral("Input Symbol")},
                                                   {QStringLiteral("Ввод строки"), QStringLiteral("Введите строку")}}));
}

TEST(TickerWindow, SymbolLatchesTheFirstCharacterUpperCasedStandingStill) {
    struct Case {
        const char* name;
        QString entry;
        int code;
    } cases[] = {
        {"lower-case zhe shows Ж", QStringLiteral("ж"), kZhe},
        {"only the first character", QStringLiteral("abc"), kA},
        {"yo shows Ё", QStringLiteral("ё"), 168},
        {"empty entry: blank, the scan keeps running", QString(), ' '},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickerBench b;
        b.symbolAt(50 * kMillisecond, c.entry);
        // Seven column times are one full pass, enough for all columns of the new picture to be
        // latched; the extra millisecond gives the first transfer room to start.
        b.runUntil(50 * kMillisecond + 7 * b.columnTime() + kMillisecond);
        for (int col = 0; col < 7; ++col) EXPECT_EQ(latchedAt(b, col), b.glyphRows(c.code, col)) << col;

        // Standing still: ticks come and go, the picture does not change.
        const std::size_t before = b.latches.size();
        b.runUntil(550 * kMillisecond);
        // At about 1.215 ms a column, the remaining 490 ms hold around 400 latches, so 300 leaves
        // slack yet still catches a scan that stops after one pass.
        EXPECT_GT(b.latches.size() - before, 300u) << "the scan keeps running";
        for (std::size_t i = before; i < b.latches.size(); ++i)
            ASSERT_EQ(b.latches[i].rows, b.glyphRows(c.code, b.latches[i].column)) << "latch " << i;
        EXPECT_EQ(b.device.badTransfers(), 0u);
        EXPECT_TRUE(b.portLostReports.empty());
    }
}

TEST(TickerWindow, StringAScrollsThroughOffsets0To20AndStandsWholeAtOffset7) {
    TickerBench b;
    b.stringAt(30 * kMillisecond, "a");
    // The first tick after the command is the one at 100 ms.
    const std::vector<std::int64_t> seen = offsetsSeen(b, 30 * kMillisecond + 2 * 2100 * kMillisecond);
    std::vector<std::int64_t> expected;
    // Length 4 gives offsets 0 to 20, which is 21 steps or 2100 ms a cycle. The run ends at 4230
    // ms, just after the second wrap at 4200 ms, so one more 0 may follow; that is why a prefix is
    // compared and not the whole list.
    for (int cycle = 0; cycle < 2; ++cycle)
        for (int k = 0; k <= 20; ++k) expected.push_back(k);
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(std::vector<std::int64_t>(seen.begin(), seen.begin() + expected.size()), expected);
    EXPECT_EQ(b.window->state().textLength(), 4);

    // Offset 7 holds from the tick at 700 ms to the one at 800 ms.
    TickerBench c;
    c.stringAt(30 * kMillisecond, "a");
    c.runUntil(750 * kMillisecond);
    // This has to hold before the columns are compared: at another offset the panel would show the
    // "A" shifted, and the failures below would mislead.
    ASSERT_EQ(c.window->state().scrollOffset(), 7);
    for (int col = 0; col < 7; ++col) EXPECT_EQ(latchedAt(c, col), c.glyphRows(kA, col)) << col;
}

TEST(TickerWindow, EmptyStringIsThreeBlankSpacesCyclingOffsets0To13) {
    TickerBench b;
    b.stringAt(30 * kMillisecond, QString());  // cancelled: the script has no answer either way
    // Fourteen offsets take 1400 ms. Running to 1530 ms goes past the wrap, so the entry after 13
    // is the 0 of the next cycle.
    const std::vector<std::int64_t> seen = offsetsSeen(b, 30 * kMillisecond + 1500 * kMillisecond);
    EXPECT_EQ(b.window->state().tickerText(), QStringLiteral("   "));
    EXPECT_EQ(b.window->state().textLength(), 3);
    std::vector<std::int64_t> expected;
    for (int k = 0; k <= 13; ++k) expected.push_back(k);
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(std::vector<std::int64_t>(seen.begin(), seen.begin() + 14), expected);
    EXPECT_EQ(seen[14], 0);
    // A blank text is still scanned. Without a minimum count, the loop over the latches would also
    // pass if nothing had been sent.
    ASSERT_GT(b.latches.size(), 1000u);
    for (const auto& l : b.latches) ASSERT_EQ(l.rows, 0);
    EXPECT_EQ(b.device.badTransfers(), 0u);
}

TEST(TickerWindow, TheTextMovesOneColumnEvery100msOnThePanel) {
    TickerBench b;
    const QString text = QStringLiteral("ЛЮМАТИК");
    b.stringAt(0, text);
    const Nanos cycle = 7 * (10 - 1) * 100 * kMillisecond;  // textLength 10
    b.runUntil(cycle + 50 * kMillisecond);

    // The columns the text is made of, and the pictures of its offsets.
    ticker::ColumnBuffer buffer(b.window->glyphTable(),
                                std::vector<std::uint8_t>{' ', 203, 222, 204, 192, 210, 200, 202, ' ', ' '});
    // A multimap, because several offsets can give the same picture. Offsets 0 and 56 to 62 show
    // nothing but spaces, so a blank panel can't be traced back to one of them.
    std::multimap<std::array<std::uint8_t, 7>, int> offsetOf;
    for (int k = 0; k <= 62; ++k) {
        std::array<std::uint8_t, 7> picture{};
        for (int c = 0; c < 7; ++c) picture[c] = static_cast<std::uint8_t>(buffer[k + c]);
        offsetOf.emplace(picture, k);
    }
    // Every full pass the device latched shows some offset; note when each
    // offset first stands whole on the panel.
    std::map<int, Nanos> firstShown;
    // Looks at each run of seven latches that begins at column 0. It counts as a picture only if
    // the columns go 0 to 6 in order.
    for (std::size_t i = 0; i + 7 <= b.latches.size(); ++i) {
        if (b.latches[i].column != 0) continue;
        std::array<std::uint8_t, 7> picture{};
        bool full = true;
        for (int c = 0; c < 7; ++c) {
            full = full && b.latches[i + c].column == c;
            picture[c] = b.latches[i + c].rows;
        }
        if (!full || offsetOf.count(picture) != 1) continue;  // a tick mid-pass, or a blank picture
        // emplace() keeps the entry already there, so later passes at the same offset don't
        // overwrite the time of the first.
        firstShown.emplace(offsetOf.find(picture)->second, b.latches[i].time);
    }
    ASSERT_GE(firstShown.size(), 50u);
    const Nanos pass = 7 * b.columnTime();
    std::vector<Nanos> steps;
    for (auto it = firstShown.begin(); std::next(it) != firstShown.end(); ++it) {
        auto next = std::next(it);
        ASSERT_EQ(next->first, it->first + 1) << "offsets appear one by one, none skipped";
        const Nanos step = next->second - it->second;
        // A tick can fall anywhere in a pass, and the new offset is noticed only at the next pass
        // that shows it whole. Both ends of a step have this delay, hence the tolerance of two
        // passes, about 17 ms.
        EXPECT_NEAR(double(step), 100.0 * kMillisecond, double(2 * pass)) << "offset " << next->first;
        steps.push_back(step);
    }
    // Single delays cancel out in the mean, leaving those of the first and last offset spread over
    // some fifty steps. The limit can thus be 0.5 ms, tight enough to expose a timer that drifts
    // by 1 ms a step.
    const double mean = double(firstShown.rbegin()->second - firstShown.begin()->second) / double(steps.size());
    EXPECT_NEAR(mean, 100.0 * kMillisecond, 0.5 * kMillisecond);
    EXPECT_EQ(b.device.badTransfers(), 0u);
}

TEST(TickerWindow, ANewCommandReplacesTheRunningOneAndTheOldNeverShowsAgain) {
    // Ж and A share no column pattern, so each latch says whose it is.
    const std::set<std::uint8_t> zheOnly = {0x77, 0x08, 0x7F};
    struct Case {
        const char* name;
        bool firstIsString, secondIsString;
    } cases[] = {
        {"Symbol, then String", false, true},
        {"String, then Symbol", true, false},
        {"String, then String", true, true},
        {"Symbol, then Symbol", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickerBench b;
        auto press = [&](bool string, Nanos t, const QString& e) { string ? b.stringAt(t, e) : b.symbolAt(t, e); };
        // For the String, "ЖЖЖ" is at offset 7 by 800 ms.
        press(c.firstIsString, 0, c.firstIsString ? QStringLiteral("жжж") : QStringLiteral("ж"));
        // By 850 ms a String has scrolled its letters onto the panel, so old content would be
        // recognisable if it came back.
        const Nanos second = 850 * kMillisecond + 3 * b.columnTime() + b.columnTime() / 2;
        press(c.secondIsString, second, c.secondIsString ? QStringLiteral("AAA") : QStringLiteral("A"));
        b.runUntil(4 * platform::kSecond);

        // The transfer whose drain handled the press is the first to latch after it.
        ASSERT_EQ(b.pressedAt.size(), 2u);
        // Finds the first latch at or after the second press. If the one before it was column 2,
        // this one must be column 3, still from the old content, and the next must be column 0 of
        // the new.
        std::size_t first = 0;
        while (first < b.latches.size() && b.latches[first].time < b.pressedAt[1]) ++first;
        ASSERT_GT(first, 100u);
        ASSERT_LT(first + 1, b.latches.size());
        EXPECT_EQ(b.latches[first].column, (b.latches[first - 1].column + 1) % 7) << "that transfer finished";
        EXPECT_EQ(b.latches[first + 1].column, 0) << "the new content starts at column 0";
        // Starts one latch after the finished transfer, which may rightly carry a column of the
        // old content.
        for (std::size_t i = first + 1; i < b.latches.size(); ++i)
            ASSERT_EQ(zheOnly.count(b.latches[i].rows), 0u) << "latch " << i << " shows the old content";
        EXPECT_EQ(b.device.badTransfers(), 0u);
        if (c.secondIsString) {
            EXPECT_EQ(b.window->state().textLength(), 6);
        }
    }
}

TEST(TickerWindow, EachColumnsLampsAlwaysEqualTheRowsLastSentForIt) {
    TickerBench b;
    // String, Symbol, String makes the lamps follow both kinds of content and the change from one
    // to the other, in both directions.
    b.stringAt(0, QStringLiteral("Lamps 1-2-3!"));
    b.symbolAt(1234 * kMillisecond, QStringLiteral("ю"));
    b.stringAt(1900 * kMillisecond, QStringLiteral("@QG"));
    // At every latch the device holds the rows last sent for every column;
    // the lamps must show exactly that.
    std::size_t checks = 0;
    // A failed ASSERT inside the lambda leaves the lambda alone: the run goes on, but that latch
    // is not counted in checks. Lamps are numbered down the columns, so column 2, row 3 is lamp
    // 17.
    b.onLatch = [&](const TickerBench::Latch&) {
        for (int col = 0; col < 7; ++col)
            for (int r = 0; r < 7; ++r)
                ASSERT_EQ(b.window->mirror().isLit(7 * col + r), b.device.lit(col, r))
                    << "column " << col << " row " << r;
        ++checks;
    };
    b.runUntil(3 * platform::kSecond);
    EXPECT_GT(checks, 2000u);
    // The lamps repaint only on a change of colour, not seven times a column.
    EXPECT_LT(b.window->mirror().repaintRequests(), checks);
}

TEST(TickerWindow, AHundredThousandCharacterTextScrolls) {
    TickerBench b;
    QString entry(100'000, QChar(u'ж'));
    b.stringAt(0, entry);
    b.runUntil(750 * kMillisecond);
    // Its offsets run up to 700,013, so this takes the long text through the whole path from the
    // button to the device, not just through the state.
    EXPECT_EQ(b.window->state().textLength(), 100'003);
    EXPECT_EQ(b.window->state().scrollOffset(), 7);
    for (int col = 0; col < 7; ++col) EXPECT_EQ(latchedAt(b, col), b.glyphRows(kZhe, col)) << col;
    EXPECT_EQ(b.device.badTransfers(), 0u);
}

TEST(TickerWindow, DeviceUnpluggedMidScanStopsTheScanWithOneMessage) {
    TickerBench b;
    b.stringAt(0, QStringLiteral("unplug"));
    b.unplugAt(300 * kMillisecond);
    b.runUntil(platform::kSecond);
    // The scan and the timer both outlive the unplug by nature, so exactly one report shows that
    // the loss is handled once and not again on later ticks.
    ASSERT_EQ(b.portLostReports.size(), 1u);
    EXPECT_NE(b.portLostReports[0].find("unplugged"), std::string::npos) << b.portLostReports[0];
    EXPECT_FALSE(b.window->busy());
    EXPECT_FALSE(b.window->finished()) << "the window stays for the user to close";
    EXPECT_TRUE(b.window->hasLostPort());
    EXPECT_FALSE(b.window->command1()->isEnabled());
    const auto transfers = b.device.transfers();
    // 300 ms at 1.215 ms a transfer is about 247; the margin of 2 covers the start of the scan and
    // the transfer that was cut off.
    EXPECT_NEAR(double(transfers), 300.0 / 1.215, 2.0);

    // Nothing more is tried, nothing more is reported.
    b.symbolAt(1100 * kMillisecond, "x");
    // The press at 1100 ms comes after the loss, with the button disabled. The transfer count
    // taken before it must not move.
    b.runUntil(2 * platform::kSecond);
    EXPECT_EQ(b.portLostReports.size(), 1u);
    EXPECT_EQ(b.device.transfers(), transfers);
}

TEST(TickerWindow, ClosingTheWindowDuringTheScanEndsEverythingAtOnce) {
    TickerBench b;
    b.stringAt(0, QStringLiteral("bye"));
    b.closeAt(200 * kMillisecond);
    b.runUntil(platform::kSecond);
    EXPECT_TRUE(b.window->finished());
    EXPECT_FALSE(b.line.port.isOpen());
    // The run was allowed a full second, so a clock that stands within two columns of the close
    // shows that the loop ended with the window and did not idle until its limit.
    EXPECT_LT(b.now(), 200 * kMillisecond + 2 * b.columnTime());
    EXPECT_NEAR(double(b.device.transfers()), 200.0 / 1.215, 2.0);
    EXPECT_FALSE(b.window->timer1().isActive());
}

TEST(TickerWindow, ClosingTheWindowWhileTheDialogIsOpenStartsNothing) {
    TickerBench b;
    // Closes the window and still returns a text, so the click handler resumes with a usable
    // answer on a window that is already finished. It must drop that answer and not start a scan.
    struct ClosingPrompt final : ticker::TextPrompt {
        QString ask(QWidget* parent, const QString&, const QString&) override {
            parent->close();  // the user closes the main window behind the dialog
            return QStringLiteral("late");
        }
    };
    // A bench of its own: this one's dialog closes the window.
    testing_support::VirtualLine line;
    sim::PanelDevice device;
    line.port.attach(&device);
    // The window takes ownership of the prompt and uses the line's port and pump. Declared after
    // them, it is destroyed first, while both still exist.
    ticker::TickerWindow w(line.port, line.pump, std::make_unique<ClosingPrompt>());
    line.pump.at(10 * kMillisecond, [&] { w.command3()->click(); });
    // Any message passed to the callback fails the test, since closing the window is a normal end
    // and not a lost port.
    platform::runProgramUntil(line.pump, w, platform::kSecond, [](const std::string& m) { ADD_FAILURE() << m; });
    EXPECT_TRUE(w.finished());
    EXPECT_FALSE(w.busy());
    EXPECT_EQ(device.transfers(), 0u);
}
