// Levels between the positions: what the shaper sends, byte by byte, and the
// level text that asks for it.

#include "levels/level_shaper.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "levels/level_table.h"

using levels::Level;
using levels::LevelShaper;
using levels::LevelTable;

namespace {

// Space bit times of one 8N1 frame of byte b: the start bit and its clear data bits.
int spaceBitsOf(std::uint8_t b) { return 1 + 8 - std::popcount(b); }

std::vector<int> spaceBitsSent(LevelShaper& shaper, int bytes) {
    std::vector<int> bits(static_cast<std::size_t>(bytes));
    for (int& b : bits) b = spaceBitsOf(shaper.next());
    return bits;
}

// The largest deviation, in tenths of a percent of the bit times, of the
// mean share over any `window` consecutive frames from `permille`.
double worstWindowDeviation(const std::vector<int>& bits, int window, int permille) {
    long long sum = 0;
    double worst = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        sum += bits[i];
        if (i >= static_cast<std::size_t>(window)) sum -= bits[i - static_cast<std::size_t>(window)];
        if (i + 1 < static_cast<std::size_t>(window)) continue;
        // sum / (10 window) of the bit times, in permille.
        const double share = 100.0 * static_cast<double>(sum) / window;
        worst = std::max(worst, std::abs(share - permille));
    }
    return worst;
}

}  // namespace

TEST(LevelShaper, EveryTenthOfAPercentHoldsOverEveryRunOf100And1000Bytes) {
    for (int order : {1, 2})
        for (int permille = Level::kMin; permille <= Level::kMax; ++permille) {
            SCOPED_TRACE(testing::Message() << "order " << order << ", level " << permille / 10.0 << " %");
            LevelShaper shaper(order);
            // Start from another level's state, as after a change.
            shaper.setLevel(Level{permille % 97 + 300});
            spaceBitsSent(shaper, 37);
            shaper.setLevel(Level{permille});
            const std::vector<int> bits = spaceBitsSent(shaper, 4000);
            // Only the two neighbouring positions' bytes.
            // Position k's byte has k + 1 space bit times: the lower one has permille / 100.
            const int lower = permille / 100;
            for (int b : bits) ASSERT_TRUE(b == lower || (permille % 100 && b == lower + 1)) << b;
            // The first bytes after a change settle the mix; the windows start after them.
            const std::vector<int> settled(bits.begin() + 8, bits.end());
            ASSERT_LE(worstWindowDeviation(settled, 100, permille), 5.0);   // ±0.5 %
            ASSERT_LE(worstWindowDeviation(settled, 1000, permille), 1.0);  // ±0.1 %
        }
}

TEST(LevelShaper, TheNinePositionLevelsSendTheirOwnByteAndNothingElse) {
    for (int order : {1, 2})
        for (int k = 0; k < LevelTable::kPositions; ++k) {
            SCOPED_TRACE(testing::Message() << "order " << order << ", position " << k);
            LevelShaper shaper(order);
            shaper.setLevel(Level{437});  // leaves the mix half-way
            spaceBitsSent(shaper, 13);
            shaper.setLevel(Level::ofPosition(k));
            for (int i = 0; i < 500; ++i) ASSERT_EQ(shaper.next(), LevelTable::byteFor(k)) << "byte " << i;
        }
}

TEST(LevelShaper, TheTapStandsAtTheNearestPosition) {
    const struct {
        int permille, lower, share, nearest;
    } cases[] = {
        {100, 0, 0, 0},  {149, 0, 49, 0}, {150, 0, 50, 1}, {437, 3, 37, 3},
        {451, 3, 51, 4}, {899, 7, 99, 8}, {900, 8, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.permille);
        EXPECT_EQ(Level{c.permille}.lowerPosition(), c.lower);
        EXPECT_EQ(Level{c.permille}.upperShare(), c.share);
        EXPECT_EQ(Level{c.permille}.nearestPosition(), c.nearest);
    }
}

TEST(LevelText, ANumberFrom10To90WithAtMostOneDecimal) {
    const struct {
        const char* text;
        int permille;  // 0: refused
    } cases[] = {
        {"10", 100}, {"40", 400}, {"40.0", 400}, {"43.7", 437}, {"90", 900}, {"90.0", 900}, {"09.9", 0},
        {"9.9", 0},  {"90.1", 0}, {"100", 0},    {"43.75", 0},  {"43.", 0},  {".5", 0},     {"", 0},
        {"-20", 0},  {"+20", 0},  {" 20", 0},    {"20 ", 0},    {"2e1", 0},  {"20,5", 0},   {"nan", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto level = levels::parseLevel(c.text);
        if (c.permille == 0) {
            // "09.9" is 9.9: under the range, not a leading-zero spelling of 99.
            EXPECT_FALSE(level.has_value());
        } else {
            ASSERT_TRUE(level.has_value());
            EXPECT_EQ(level->permille, c.permille);
        }
    }
}
