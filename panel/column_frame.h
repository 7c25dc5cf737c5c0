#pragma once
#include <array>
#include <cstdint>

namespace panel {

constexpr int kColumns = 7;
constexpr int kRows = 7;
constexpr int kCells = kColumns * kRows;  // cell k = 7 * column + row

using RowFlags = std::array<bool, kRows>;  // index 0 = top row; true = lit

// A column as a pattern of bits, as glyph tables and pictures hold it: bit r
// lights row r (0 = top).
constexpr RowFlags decodeColumn(int pattern) {
    RowFlags rows{};
    for (int r = 0; r < kRows; ++r) rows[r] = (pattern >> r) & 1;
    return rows;
}

// What CommOut sends next: one column of the panel.
struct ColumnFrame {
    std::int16_t columnIndex = 0;  // 0..6, 0 = leftmost
    RowFlags rowFlags{};
};

}  // namespace panel
