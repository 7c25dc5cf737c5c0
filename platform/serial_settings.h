#pragma once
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
};

// Parses strictly; throws PortError(Kind::Settings) naming the text otherwise.
SerialSettings parseSerialSettings(std::string_view text);

}  // namespace platform
