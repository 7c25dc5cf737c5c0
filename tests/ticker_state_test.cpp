/*
 * Checks the ticker's state without any window, port or clock: a command turns an entry into
 * content, scrollStep() moves the offset, and the tests read back the seven columns a scan would
 * fetch. Content is obtained once and read again after later steps, so the offset has to reach it
 * through the shared state. Expected columns come from the same glyph table that the state uses,
 * so these tests check selection and position more than the shapes themselves.
 */
#include "ticker/ticker_state.h"

#include <gtest/gtest.h>

#include <cstdint>

using ticker::GlyphTable;
using ticker::TickerState;

namespace {

// The table has to be declared before the state, which is constructed with it. Both members exist
// before the constructor body fills the table.
struct Model {
    Model() { ticker::BuildGlyphTable(table); }
    GlyphTable table;
    TickerState state{table};

    // What the scan would send for column c now, as bits.
    static std::uint8_t bits(panel::ContentSource& content, int column) {
        // Row r becomes bit r, so a column with just rows 0 and 2 lit reads as 0x05.
        std::uint8_t v = 0;
        const panel::RowFlags rows = content.rows(column);
        for (int r = 0; r < 7; ++r) v |= static_cast<std::uint8_t>(rows[r] << r);
        return v;
    }
    // Steps until the offset wraps to 0; returns the highest offset seen.
    std::int64_t cycle() {
        // The step comes before the test because a cycle begins at offset 0. For "a" the padded
        // length is 4: the offset climbs to 7 * 4 - 8 = 20 and step 21 brings it back to 0.
        std::int64_t highest = state.scrollOffset();
        do {
            state.scrollStep();
            highest = std::max(highest, state.scrollOffset());
        } while (state.scrollOffset() != 0);
        return highest;
    }
};

}  // namespace

TEST(TickerState, StringPadsUpperCasesAndCyclesTheOffsetOverTheWholeText) {
    // One space goes before the entry and two after it, so textLength is the entry's length plus
    // 3, even for an empty entry. The 5003-character text reaches offset 35,013, above the signed
    // 16-bit limit of 32,767.
    struct Case {
        const char* name;
        QString entry;
        std::int64_t textLength;
    } cases[] = {
        {"empty", QString(), 3},
        {"one letter", QStringLiteral("a"), 4},
        {"word", QStringLiteral("Жук"), 6},
        {"beyond 16-bit indexes", QString(5000, QChar('W')), 5003},
        {"a hundred thousand", QString(100'000, QChar('W')), 100'003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model m;
        m.state.stringCommand(c.entry);
        EXPECT_EQ(m.state.textLength(), c.textLength);
        EXPECT_EQ(m.state.tickerText().left(1), QStringLiteral(" "));
        EXPECT_EQ(m.state.tickerText().right(2), QStringLiteral("  "));
        EXPECT_EQ(m.state.scrollOffset(), 0);
        EXPECT_EQ(m.cycle(), 7 * c.textLength - 8);
        EXPECT_EQ(m.cycle(), 7 * c.textLength - 8) << "the second cycle is the same";
    }
}

TEST(TickerState, EveryCharacterTakesSevenColumns) {
    Model m;
    auto content = m.state.stringCommand(QStringLiteral("!ю"));
    // Buffer: space 0..6, "!" 7..13, "Ю" 14..20, spaces 21..34.
    const auto& buffer = static_cast<ticker::TextContent&>(*content).buffer();
    // 0x5F lights rows 0 to 4 and row 6 in the first column of "!"; its other six columns stay
    // blank but still take up width.
    EXPECT_EQ(buffer[7], 0x5F);
    for (int i = 8; i < 14; ++i) EXPECT_EQ(buffer[i], 0) << i;
    for (int i = 14; i < 20; ++i) EXPECT_NE(buffer[i], 0) << i;
    EXPECT_EQ(buffer[20], 0);
    EXPECT_EQ(buffer.size(), 8 * 5 + 1);
}

TEST(TickerState, TheScanReadsTheOffsetAfreshAndStaysInsideTheBufferAtTheEndOfALongText) {
    Model m;
    // Ж throughout, and a last "A" far past any 16-bit index.
    QString entry(99'999, QChar(u'ж'));
    entry += 'a';
    auto content = m.state.stringCommand(entry);
    const std::int64_t length = m.state.textLength();
    ASSERT_EQ(length, 100'003);

    for (int i = 0; i < 7; ++i) m.state.scrollStep();
    for (int c = 0; c < 7; ++c) EXPECT_EQ(Model::bits(*content, c), m.table(198, c)) << "offset 7: the first Ж";

    // The "A" is character 100,000 of the padded text: it fills the panel at
    // offset 7 * 100,000.
    while (m.state.scrollOffset() != 7 * 100'000) m.state.scrollStep();
    for (int c = 0; c < 7; ++c) EXPECT_EQ(Model::bits(*content, c), m.table('A', c)) << c;

    // The last offset reads column 7 * length - 2, the trailing space; then it wraps.
    while (m.state.scrollOffset() != 7 * length - 8) m.state.scrollStep();
    // The last offset is 700,013, so the panel reads columns 700,013 to 700,019, all within the
    // two trailing spaces.
    for (int c = 0; c < 7; ++c) EXPECT_EQ(Model::bits(*content, c), 0) << c;
    EXPECT_GT(static_cast<const ticker::TextContent&>(*content).buffer().size(), 7 * length - 2);
    m.state.scrollStep();
    EXPECT_EQ(m.state.scrollOffset(), 0);
    EXPECT_EQ(Model::bits(*content, 0), 0) << "offset 0: the leading space";
}

TEST(TickerState, BeforeTheFirstTextTheOffsetStaysBounded) {
    Model m;
    // With no text the length formula has nothing to cycle over, so the offset must stay at 0
    // however many ticks pass.
    for (int i = 0; i < 100'000; ++i) m.state.scrollStep();
    EXPECT_EQ(m.state.scrollOffset(), 0);
    // A Symbol command does not touch the scroll.
    m.state.symbolCommand(QStringLiteral("x"));
    m.state.scrollStep();
    EXPECT_EQ(m.state.scrollOffset(), 0);
}

TEST(TickerState, SymbolShowsTheFirstCharacterUpperCasedOrBlank) {
    struct Case {
        const char* name;
        QString entry;
        int code;
    } cases[] = {
        {"lower-case Cyrillic", QStringLiteral("ж"), 198},
        {"several characters", QStringLiteral("abc"), 'A'},
        {"yo", QStringLiteral("ё"), 168},
        {"empty or cancelled", QString(), ' '},
        {"no code in the code page", QStringLiteral("中"), ' '},
        {"emoji first", QStringLiteral("😀A"), ' '},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model m;
        auto content = m.state.symbolCommand(c.entry);
        // The unchecked cast relies on symbolCommand() returning a SymbolContent, also for an
        // entry that ends up blank.
        EXPECT_EQ(static_cast<ticker::SymbolContent&>(*content).code(), c.code);
        for (int col = 0; col < 7; ++col) EXPECT_EQ(Model::bits(*content, col), m.table(c.code, col));
        EXPECT_TRUE(content->paintsLamps());
    }
}
