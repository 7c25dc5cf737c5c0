#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The settings text of a serial port: "baud,parity,data bits,stop bits".
struct SerialSettings {
    int baud = 0;
    char parity = 'N';  // N, E, O, M or S
    int dataBits = 8;   // 5..8
    int stopBits = 1;   // 1 or 2

    // Bit times of one character frame on the wire: start, data, parity, stop.
    int frameBits() const { return 1 + dataBits + (parity == 'N' ? 0 : 1) + stopBits; }
    // Nanoseconds from the start of a frame to the start of its bit `bit`,
    // rounded to the nearest; bitNanos(frameBits()) is one frame. Every
    // model of the line and every wait for it count with this one rounding,
    // so that a wait computed from the wire time ends exactly where the
    // modelled transmitter empties.
    std::int64_t bitNanos(int bit) const { return (static_cast<std::int64_t>(bit) * 1'000'000'000 + baud / 2) / baud; }
    std::int64_t frameNanos() const { return bitNanos(frameBits()); }
};

// The level of bit `bit` (0 = start bit) of the frame that carries `byte`:
// true = mark. Data bits go LSB first; the line idles at mark.
bool frameBitLevel(const SerialSettings& settings, std::uint8_t byte, int bit);

// Parses strictly; throws PortError(Kind::Settings) naming the text otherwise.
SerialSettings parseSerialSettings(std::string_view text);

}  // namespace platform
