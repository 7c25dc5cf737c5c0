#pragma once
// Position of the tap -> the byte repeated on TXD. With 8N1 framing a frame
// is the start bit, the data bits least significant first, and the stop
// bit; the byte for position k has its k low bits clear and the rest set, so
// the first 1 + k bit times of every frame are at space level.

#include <cstdint>

namespace levels {

struct LevelTable {
    static constexpr int kPositions = 9;

    // 8, and any position outside 0..7, sends 0x00: nine space bit times.
    static constexpr std::uint8_t byteFor(int position) {
        if (position < 0 || position >= 8) return 0x00;
        return static_cast<std::uint8_t>(0xFFu << position);
    }
    // Space-level bit times per 10-bit frame at 8N1.
    static constexpr int spaceBitsFor(int position) { return 1 + (position < 0 || position >= 8 ? 8 : position); }

    constexpr std::uint8_t operator[](int position) const { return byteFor(position); }
};

}  // namespace levels
