#include "levels/level_shaper.h"

#include "levels/level_table.h"

namespace levels {

std::optional<Level> parseLevel(std::string_view text) {
    int whole = 0, digits = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        if (digits == 2) return std::nullopt;
        whole = 10 * whole + (text[i] - '0');
    }
    if (digits == 0) return std::nullopt;
    int tenth = 0;
    if (i < text.size()) {
        // One decimal after the point, and nothing after it.
        if (text[i] != '.' || i + 2 != text.size() || text[i + 1] < '0' || text[i + 1] > '9') return std::nullopt;
        tenth = text[i + 1] - '0';
    }
    const Level level{10 * whole + tenth};
    if (level.permille < Level::kMin || level.permille > Level::kMax) return std::nullopt;
    return level;
}

void LevelShaper::setLevel(Level level) {
    if (order_ == 2 && !(level == level_)) {
        integrator1_ = integrator2_ = 0;
        lastUpper_ = false;
    }
    level_ = level;
}

std::uint8_t LevelShaper::next() {
    const int share = level_.upperShare();  // hundredths of the upper byte
    bool upper = false;
    if (order_ == 1) {
        // Error feedback: the share owed so far decides; it never exceeds one byte.
        integrator1_ += share;
        upper = integrator1_ >= 100;
        if (upper) integrator1_ -= 100;
    } else if (share == 0) {
        // On a position its own byte alone, and the mix starts afresh after it.
        integrator1_ = integrator2_ = 0;
    } else {
        // Two integrators of the error, the second deciding.
        const int fed = lastUpper_ ? 100 : 0;
        integrator1_ += share - fed;
        integrator2_ += integrator1_ - fed;
        upper = integrator2_ >= 50;
    }
    lastUpper_ = upper;
    return LevelTable::byteFor(level_.lowerPosition() + (upper ? 1 : 0));
}

}  // namespace levels
