#pragma once
// A level between the nine positions. One repeated 8N1 byte can only put a
// whole number of its ten bit times at space, so the level moves in steps of
// 10 %. A level in between is the mix of the two neighbouring positions'
// bytes in the right proportion, spread as evenly as a noise shaper spreads
// them: the mean over any short run of bytes is then the level, and an RC
// filter behind TXD sees a ripple of a few tenths of a percent at most (the
// README has the figures). The nine position levels send their own byte and
// nothing else, exactly as a click on the position does.

#include <cstdint>
#include <optional>
#include <string_view>

namespace levels {

// A level in tenths of a percent of the bit times at space: 100 … 900.
// Position k is the level 100 (k + 1).
struct Level {
    static constexpr int kMin = 100, kMax = 900, kPerPosition = 100;
    int permille = kMin;

    static constexpr Level ofPosition(int k) { return Level{kPerPosition * (k + 1)}; }
    // The position below or at the level, and the share of the next one's
    // bytes in hundredths (0 on a position).
    constexpr int lowerPosition() const { return permille / kPerPosition - 1; }
    constexpr int upperShare() const { return permille % kPerPosition; }
    // The position the tap is drawn at: the nearest one, a tie rounding up.
    constexpr int nearestPosition() const { return (permille + kPerPosition / 2) / kPerPosition - 1; }
    constexpr bool operator==(const Level&) const = default;
};

// "43.7" → 437: a number from 10 to 90 with at most one decimal; anything
// else (signs, spaces, exponents, more decimals) is not a level.
std::optional<Level> parseLevel(std::string_view text);

class LevelShaper {
public:
    // Order 1 is what Tapstep sends: every run of N bytes holds the upper
    // byte within one of its exact share (a deviation under 10 % / N). Order 2
    // pushes the error to higher frequencies but lets it grow in short runs;
    // the benchmark sets the two side by side.
    explicit LevelShaper(int order = 1) : order_(order == 2 ? 2 : 1) {}

    // From the next byte on. Order 1 keeps what it owes, so that a change
    // neither repeats nor skips a byte of the mix; order 2 starts afresh,
    // as its integrators would otherwise carry the old level's error over.
    void setLevel(Level level);
    Level level() const { return level_; }

    // The byte to send next.
    std::uint8_t next();

private:
    int order_;
    Level level_;
    int integrator1_ = 0, integrator2_ = 0;
    bool lastUpper_ = false;
};

}  // namespace levels
