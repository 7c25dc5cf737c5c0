#pragma once
// The character cells of the panel: for every Windows-1251 code, seven column
// patterns (bit r = row r lit, row 0 on top). Filled once at window load and
// never changed afterwards.

#include <array>
#include <cstdint>

namespace ticker {

class GlyphTable {
public:
    static constexpr int kCodes = 257;              // 0..256; 256 is never written nor read
    static constexpr int kColumns = 8;              // 0..7; column 7 is cleared, never read
    static constexpr int kCellColumns = 7;          // a character takes seven columns of scrolling text
    static constexpr std::uint8_t kBlankCode = 32;  // the space: seven blank columns

    // The pattern of (code, column); outside the table it is blank.
    std::int16_t operator()(int code, int column) const {
        if (code < 0 || code >= kCodes || column < 0 || column >= kColumns) return 0;
        return entries_[code][column];
    }

    void clear() { entries_ = {}; }
    void set(int code, int column, std::int16_t pattern) { entries_.at(code).at(column) = pattern; }

private:
    std::array<std::array<std::int16_t, kColumns>, kCodes> entries_{};
};

// Clears every entry, then stores the built-in glyphs; unlisted codes stay blank.
void BuildGlyphTable(GlyphTable& table);

}  // namespace ticker
