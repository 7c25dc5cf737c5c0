// The level table and the tap geometry, as plain values.

#include <gtest/gtest.h>

#include "levels/level_table.h"
#include "levels/tap_layout.h"

using levels::LevelTable;

TEST(LevelTable, PositionKClearsExactlyItsKLowBits) {
    const std::uint8_t expected[] = {0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80, 0x00};
    for (int k = 0; k < LevelTable::kPositions; ++k) {
        SCOPED_TRACE(k);
        const std::uint8_t b = LevelTable{}[k];
        EXPECT_EQ(b, expected[k]);
        for (int bit = 0; bit < 8; ++bit) EXPECT_EQ((b >> bit) & 1, bit < k ? 0 : 1) << "bit " << bit;
        // Start bit plus the k clear data bits, LSB first, then mark.
        EXPECT_EQ(LevelTable::spaceBitsFor(k), 1 + k);
    }
}

TEST(LevelTable, AnyOtherPositionSendsZeroLikePositionEight) {
    for (int k : {-32768, -1, 8, 9, 255, 32767}) {
        EXPECT_EQ(LevelTable::byteFor(k), 0x00) << k;
        EXPECT_EQ(LevelTable::spaceBitsFor(k), 9) << k;
    }
}

TEST(TapDrawing, MovingTheTapMovesBothEndsOfTheTapAndOnlyTheLeftEndOfItsLink) {
    for (int k = 0; k < LevelTable::kPositions; ++k) {
        SCOPED_TRACE(k);
        levels::TapDrawing d;
        const levels::TapDrawing before = d;
        d.moveTap(k);
        const int x = 1560 + 360 * k;
        EXPECT_EQ(levels::tapX(k), x);
        EXPECT_EQ(d.Line1.x1, x);
        EXPECT_EQ(d.Line1.x2, x);
        EXPECT_EQ(d.Line1.y1, before.Line1.y1);
        EXPECT_EQ(d.Line1.y2, before.Line1.y2);
        EXPECT_EQ(d.Line4.x1, x);
        EXPECT_EQ(d.Line4.x2, before.Line4.x2) << "the link stays joined to the lead";
        EXPECT_EQ(d.Line4.y1, d.Line4.y2);
        // The tap runs through the middle of its button, from above it down to the body.
        const levels::TwipsRect b = levels::optionRect(k);
        EXPECT_LE(b.left, x);
        EXPECT_GE(b.left + b.width, x);
        EXPECT_LT(d.Line1.y1, b.top);
        EXPECT_EQ(d.Line1.y2, levels::kShape1.top);
    }
}
