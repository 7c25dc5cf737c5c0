/*
 * Checks the table that BuildGlyphTable fills, read as t(code, column), each cell a mask of seven
 * rows. Every test builds its own table, so they share no state. Whole glyphs are compared as
 * arrays of eight columns; single cells are read where the exact position matters.
 */
#include "ticker/glyph_table.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

using ticker::BuildGlyphTable;
using ticker::GlyphTable;

namespace {

GlyphTable built() {
    GlyphTable t;
    BuildGlyphTable(t);
    return t;
}

std::array<int, 8> columnsOf(const GlyphTable& t, int code) {
    std::array<int, 8> out{};
    for (int c = 0; c < 8; ++c) out[c] = t(code, c);
    return out;
}

bool blank(const GlyphTable& t, int code) { return columnsOf(t, code) == std::array<int, 8>{}; }

}  // namespace

TEST(GlyphTable, LookAlikesShareTheirPictures) {
    const GlyphTable t = built();
    struct Pair {
        const char* name;
        int a, b;
    } pairs[] = {
        {"A / А", 'A', 192}, {"B / В", 'B', 194}, {"C / С", 'C', 209}, {"E / Е", 'E', 197}, {"H / Н", 'H', 205},
        {"K / К", 'K', 202}, {"M / М", 'M', 204}, {"O / О", 'O', 206}, {"P / Р", 'P', 208}, {"T / Т", 'T', 210},
        {"X / Х", 'X', 213}, {"Ё / Е", 168, 197}, {"З / 3", 199, '3'}, {"0 / O", '0', 'O'},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        // Two blank glyphs would pass the comparison below, so this is what catches a pair missing
        // from the table.
        EXPECT_FALSE(blank(t, p.a));
        EXPECT_EQ(columnsOf(t, p.a), columnsOf(t, p.b));
    }
    // Look-alikes only: Б is not В, Э is not З.
    EXPECT_NE(columnsOf(t, 193), columnsOf(t, 194));
    EXPECT_NE(columnsOf(t, 221), columnsOf(t, 199));
}

TEST(GlyphTable, ApostropheIsAnUprightStrokeAndGraveASlantedTick) {
    const GlyphTable t = built();
    EXPECT_EQ(columnsOf(t, '\''), (std::array<int, 8>{0, 0, 0x03, 0, 0, 0, 0, 0}));
    // The apostrophe's two bits, 0x03 = 0x01 | 0x02, split over columns 2 and 3.
    EXPECT_EQ(columnsOf(t, '`'), (std::array<int, 8>{0, 0, 0x01, 0x02, 0, 0, 0, 0}));
}

TEST(GlyphTable, OnlyTheWideGlyphsUseColumnFiveAndNoneUsesSixOrSeven) {
    const GlyphTable t = built();
    const std::set<int> wide = {'@', 'G', 'Q', 196 /*Д*/, 214 /*Ц*/, 217 /*Щ*/, 219 /*Ы*/, 222 /*Ю*/};
    // Compared as a whole set, so a wide glyph that lost its column 5 fails as surely as a narrow
    // one that gained it.
    std::set<int> usingFive;
    int listed = 0;
    for (int code = 0; code < GlyphTable::kCodes; ++code) {
        if (t(code, 5) != 0) usingFive.insert(code);
        EXPECT_EQ(t(code, 6), 0) << code;
        EXPECT_EQ(t(code, 7), 0) << code;
        for (int c = 0; c < 8; ++c) EXPECT_EQ(t(code, c) & ~0x7F, 0) << "only seven rows: " << code;
        if (!blank(t, code)) ++listed;
    }
    EXPECT_EQ(usingFive, wide);
    EXPECT_EQ(listed, 100);
    // Ю: six lit columns, then the one blank that parts it from the next character.
    for (int c = 0; c < 6; ++c) EXPECT_NE(t(222, c), 0) << c;
}

TEST(GlyphTable, SpaceClosingBracketLowerCaseAndUnlistedCodesAreBlank) {
    const GlyphTable t = built();
    std::vector<int> blanks = {0, ' ', ']', 127, 152, 184 /*ё*/, 185 /*№*/, 255, 256};
    for (int c = 'a'; c <= 'z'; ++c) blanks.push_back(c);
    for (int c = 224; c <= 255; ++c) blanks.push_back(c);  // а..я
    for (int code : blanks) EXPECT_TRUE(blank(t, code)) << code;
    // A negative code and a column past 7 must read as 0.
    EXPECT_EQ(t(-1, 0), 0);
    EXPECT_EQ(t(65, 8), 0);
}

TEST(GlyphTable, BuildingClearsWhatWasThereBefore) {
    GlyphTable t;
    // A built table has 0 in both these cells, so a value found there afterwards can only be left
    // over.
    t.set(' ', 3, 0x7F);
    t.set('A', 7, 0x7F);
    BuildGlyphTable(t);
    EXPECT_TRUE(blank(t, ' '));
    EXPECT_EQ(t('A', 7), 0);
    EXPECT_EQ(t('A', 0), 0x7C);
}
