// Lumatick against what a user can type into its dialogs (the device going
// away under the scan: badinput_unplug_test.cpp). Every entry must end in a picture on the
// panel: blank columns where a character has no code, the right glyphs
// elsewhere, and a scroll cycle of 7 * textLength - 7 offsets.

#include <gtest/gtest.h>

#include <QPushButton>
#include <functional>
#include <map>
#include <utility>

#include "ticker/text_codes.h"
#include "ticker_bench.h"

using platform::kMillisecond;
using platform::Nanos;
using testing_support::TickerBench;

namespace {

const QChar kHigh(char16_t(0xD83D)), kLow(char16_t(0xDE00));  // halves of U+1F600
const QString kEmoji = QString(kHigh) + kLow;

QString withNul(const QString& before, const QString& after) { return before + QChar(0) + after; }

// The rows each column showed while the scroll offset was k: the last latch
// for (k, column). The first latch of a column after a tick still carries
// the rows read before the tick (the tick is handled in that column's drain),
// the later ones within the same 100 ms are read at offset k.
struct ShownAtOffsets {
    std::map<std::pair<std::int64_t, int>, std::uint8_t> rows;
    std::vector<std::int64_t> sequence;  // offsets in the order they were seen

    void watch(TickerBench& b) {
        b.onLatch = [this, &b](const TickerBench::Latch& l) {
            const std::int64_t k = b.window->state().scrollOffset();
            rows[{k, l.column}] = l.rows;
            if (sequence.empty() || sequence.back() != k) sequence.push_back(k);
        };
    }
};

// Checks every offset 0..lastOffset against the padded text's codes.
void expectPictures(const TickerBench& b, const ShownAtOffsets& shown, std::int64_t lastOffset,
                    const std::function<int(std::int64_t)>& codeOfCharacter) {
    for (std::int64_t k = 0; k <= lastOffset; ++k)
        for (int c = 0; c < 7; ++c) {
            const auto it = shown.rows.find({k, c});
            ASSERT_NE(it, shown.rows.end()) << "offset " << k << " column " << c << " never latched";
            const std::int64_t bufferColumn = k + c;
            const int code = codeOfCharacter(bufferColumn / 7);
            ASSERT_EQ(it->second, b.glyphRows(code, int(bufferColumn % 7)))
                << "offset " << k << " column " << c << " (character " << bufferColumn / 7 << ", code " << code << ")";
        }
}

}  // namespace

// Every String entry, scrolled through one whole cycle and into the next:
// each offset's picture, the cycle length, and a clean line throughout.
TEST(BadInputLumatick, StringEntriesScrollAsBlanksWhereACharacterHasNoCode) {
    struct Case {
        const char* name;
        QString entry;
        std::vector<int> codes;  // of the entry's characters, after upper-casing; ' ' shows blank
    } cases[] = {
        {"typed nothing and pressed OK (empty, not cancelled)", QStringLiteral(""), {}},
        {"one character without a code", QStringLiteral("中"), {' '}},
        {"CJK between letters", QStringLiteral("a中文b"), {'A', ' ', ' ', 'B'}},
        {"an emoji is one character", QString("A") + kEmoji + "B", {'A', ' ', 'B'}},
        {"combining acute after e keeps a blank place of its own", QStringLiteral("e\u0301z"), {'E', ' ', 'Z'}},
        {"tab and newline", QStringLiteral("A\tB\nC"), {'A', ' ', 'B', ' ', 'C'}},
        {"\\x01 and \\x7f",
         QStringLiteral("A\x01"
                        "B\x7f"),
         {'A', ' ', 'B', ' '}},
        {"NUL inside the text", withNul("A", "B"), {'A', ' ', 'B'}},
        {"lone high surrogate", QString("A") + kHigh + "B", {'A', ' ', 'B'}},
        {"lone low surrogate", QString("A") + kLow + "B", {'A', ' ', 'B'}},
        {"reversed pair", QString("A") + kLow + kHigh + "B", {'A', ' ', ' ', 'B'}},
        {"high surrogate last, before the padding", QString("A") + kHigh, {'A', ' '}},
        // ß has no upper case of one character and no Windows-1251 code.
        {"ß stays one character, blank", QStringLiteral("aßb"), {'A', ' ', 'B'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickerBench b;
        ShownAtOffsets shown;
        shown.watch(b);
        b.stringAt(30 * kMillisecond, c.entry);
        std::vector<int> padded = {' '};
        padded.insert(padded.end(), c.codes.begin(), c.codes.end());
        padded.insert(padded.end(), {' ', ' '});
        const std::int64_t length = std::int64_t(padded.size());
        const std::int64_t cycle = 7 * length - 7;
        // Offset k holds from tick k to tick k + 1; the wrap is tick `cycle`.
        b.runUntil((cycle + 1) * 100 * kMillisecond + 50 * kMillisecond);

        EXPECT_EQ(b.window->state().textLength(), length);
        std::vector<std::int64_t> expected;
        for (std::int64_t k = 0; k < cycle; ++k) expected.push_back(k);
        expected.insert(expected.end(), {0, 1});
        EXPECT_EQ(shown.sequence, expected) << "one cycle of 7 * textLength - 7 offsets, then again from 0";
        expectPictures(b, shown, cycle - 1, [&](std::int64_t i) { return padded.at(std::size_t(i)); });
        EXPECT_EQ(b.device.badTransfers(), 0u);
        EXPECT_TRUE(b.portLostReports.empty());
        EXPECT_TRUE(b.window->busy()) << "the scan keeps running";
    }
}

// 100,000 characters of which most have no code: emoji (two UTF-16 units
// each), lone surrogates and NULs among letters.
TEST(BadInputLumatick, AHundredThousandMixedCharactersScrollWithTheRightCycle) {
    const QString pattern[] = {QStringLiteral("a"), kEmoji, QString(kHigh), QString(QChar(0))};
    const int patternCodes[] = {'A', ' ', ' ', ' '};
    QString entry;
    for (int i = 0; i < 100'000; ++i) entry += pattern[i % 4];
    ASSERT_EQ(entry.size(), 125'000) << "25,000 emoji take two units each";
    auto code = [&](std::int64_t i) { return i == 0 ? int(' ') : patternCodes[(i - 1) % 4]; };

    TickerBench b;
    ShownAtOffsets shown;
    shown.watch(b);
    b.stringAt(30 * kMillisecond, entry);
    b.runUntil(3050 * kMillisecond);
    EXPECT_EQ(b.window->state().textLength(), 100'003);
    expectPictures(b, shown, 29, code);  // A at 7, blanks at 14..28, A again at 35
    EXPECT_EQ(b.device.badTransfers(), 0u);

    // The cycle, on the same state class the window holds: 700,014 ticks.
    ticker::TickerState model(b.window->glyphTable());
    model.stringCommand(entry);
    const std::int64_t cycle = 7 * 100'003 - 7;
    for (std::int64_t k = 1; k < cycle; ++k) {
        model.scrollStep();
        ASSERT_EQ(model.scrollOffset(), k);
    }
    model.scrollStep();
    EXPECT_EQ(model.scrollOffset(), 0);
}

// Symbol shows the first character's glyph, or blank when it has none.
TEST(BadInputLumatick, SymbolEntriesShowTheFirstCharacterOrBlank) {
    struct Case {
        const char* name;
        QString entry;
        int code;
    } cases[] = {
        {"cancelled", QString(), ' '},
        {"typed nothing and pressed OK", QStringLiteral(""), ' '},
        {"one character", QStringLiteral("!"), '!'},
        {"100,000 characters", QString(100'000, QChar(u'q')), 'Q'},
        {"tab first", QStringLiteral("\tA"), ' '},
        {"newline", QStringLiteral("\n"), ' '},
        {"\\x01", QStringLiteral("\x01"), ' '},
        {"\\x7f", QStringLiteral("\x7f"), ' '},
        {"NUL first", withNul("", "A"), ' '},
        {"NUL second", withNul("Ж", "A"), 198},
        {"emoji first", kEmoji + "A", ' '},
        {"CJK", QStringLiteral("中"), ' '},
        {"e with a combining acute shows E", QStringLiteral("e\u0301"), 'E'},
        {"combining mark first", QStringLiteral("\u0301E"), ' '},
        {"lone high surrogate first", QString(kHigh) + "A", ' '},
        {"lone low surrogate first", QString(kLow) + "A", ' '},
        {"reversed pair", QString(kLow) + kHigh, ' '},
        {"ß stays one character, blank", QStringLiteral("ß"), ' '},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickerBench b;
        b.symbolAt(50 * kMillisecond, c.entry);
        b.runUntil(300 * kMillisecond);
        // Every latch from the second pass on (the first may still have been
        // under way when the dialog closed) shows the glyph.
        std::size_t first = 0;
        while (first < b.latches.size() && b.latches[first].time < 50 * kMillisecond + 8 * b.columnTime()) ++first;
        ASSERT_GT(b.latches.size() - first, 150u) << "the scan runs";
        for (std::size_t i = first; i < b.latches.size(); ++i)
            ASSERT_EQ(b.latches[i].rows, b.glyphRows(c.code, b.latches[i].column)) << "latch " << i;
        for (int col = 0; col < 7; ++col) EXPECT_EQ(b.device.rows(col), b.glyphRows(c.code, col)) << col;
        EXPECT_EQ(b.device.badTransfers(), 0u);
        EXPECT_TRUE(b.portLostReports.empty());
    }
}
