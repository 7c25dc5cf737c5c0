/*
 * Checks a settings text field by field and, from the resulting numbers, works out the level of
 * each bit in a character frame. Parsing either returns a complete set in range or throws, so a
 * parsed baud rate cannot make bitNanos divide by zero.
 */
#include "platform/serial/serial_settings.h"

#include <bit>
#include <charconv>
#include <vector>

#include "platform/serial/serial_port.h"

namespace platform {
namespace {

[[noreturn]] void refuse(std::string_view text, const std::string& why) {
    throw PortError(PortError::Kind::Settings,
                    "invalid port settings \"" + std::string(text) + "\": " + why +
                        " (expected baud,parity,data bits,stop bits, e.g. \"115200,N,8,1\")");
}

// The nine-digit cap keeps the value within a 32-bit int, and the digit check rejects a minus
// sign, which from_chars would accept. Leading zeros pass: "08" gives 8.
bool parseInt(std::string_view field, int& out) {
    if (field.empty() || field.size() > 9) return false;
    for (char c : field)
        if (c < '0' || c > '9') return false;
    auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), out);
    return ec == std::errc() && ptr == field.data() + field.size();
}

}  // namespace

SerialSettings parseSerialSettings(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // Empty fields are kept: "9600,,8,1" still counts four and fails at the parity, while a
    // trailing comma makes a fifth field.
    while (true) {
        std::size_t comma = text.find(',', start);
        fields.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (fields.size() != 4) refuse(text, "it needs exactly four fields separated by commas");

    SerialSettings s;
    if (!parseInt(fields[0], s.baud) || s.baud <= 0) refuse(text, "the baud rate must be a positive whole number");
    // Passing here does not mean a device can do the rate: 12345 parses, but TtyDevice::open
    // refuses it because kRates lacks it.
    if (s.baud > 4000000) refuse(text, "the baud rate is above 4000000");
    if (fields[1].size() != 1) refuse(text, "the parity must be one of N, E, O, M, S");
    switch (fields[1][0]) {
        case 'N':
        case 'E':
        case 'O':
        case 'M':
        case 'S': s.parity = fields[1][0]; break;
        default: refuse(text, "the parity must be one of N, E, O, M, S");
    }
    if (!parseInt(fields[2], s.dataBits) || s.dataBits < 5 || s.dataBits > 8)
        refuse(text, "the data bits must be 5, 6, 7 or 8");
    if (!parseInt(fields[3], s.stopBits) || (s.stopBits != 1 && s.stopBits != 2))
        refuse(text, "the stop bits must be 1 or 2");
    return s;
}

bool frameBitLevel(const SerialSettings& settings, std::uint8_t byte, int bit) {
    if (bit == 0) return false;  // start bit: space
    const int dataBit = bit - 1;
    if (dataBit < settings.dataBits) return (byte >> dataBit) & 1;
    if (settings.parity != 'N' && dataBit == settings.dataBits) {
        // Parity covers only the bits sent. With 7 data bits, 0xC1 counts as 0x41, two ones, so
        // 'E' gives space and 'O' mark.
        const unsigned mask = (1u << settings.dataBits) - 1;
        const bool odd = std::popcount(static_cast<unsigned>(byte) & mask) % 2 == 1;
        switch (settings.parity) {
            case 'E': return odd;
            case 'O': return !odd;
            case 'M': return true;
            default: return false;  // 'S'
        }
    }
    // Indexes past the frame also land here and read as the idle line.
    return true;  // stop bits: mark
}

}  // namespace platform
