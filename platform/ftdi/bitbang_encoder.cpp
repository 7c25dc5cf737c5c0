#include "platform/ftdi/bitbang_encoder.h"

namespace platform {

std::uint8_t pinsFor(const LineLevels& levels) {
    std::uint8_t pins = 0;
    if (levels.txd) pins |= bitbang_pins::kTxd;
    if (!levels.rts) pins |= bitbang_pins::kRts;
    if (!levels.dtr) pins |= bitbang_pins::kDtr;
    return pins;
}

LineLevels levelsOf(std::uint8_t pins) {
    return {(pins & bitbang_pins::kTxd) != 0, (pins & bitbang_pins::kRts) == 0, (pins & bitbang_pins::kDtr) == 0};
}

BitBangEncoder::BitBangEncoder(const SerialSettings& settings, BitBangTiming timing, LineLevels levels)
    : settings_(settings), timing_(timing), levels_(levels) {
    levels_.txd = true;  // between frames the line idles at mark
}

void BitBangEncoder::hold(int ticks) {
    states_.insert(states_.end(), static_cast<std::size_t>(ticks), pinsFor(levels_));
}

void BitBangEncoder::setLine(Wire wire, bool asserted) {
    bool& level = wire == Wire::DTR ? levels_.dtr : levels_.rts;
    if (wire == Wire::TXD || level == asserted) return;
    level = asserted;
    hold(timing_.lineChangeTicks);
}

void BitBangEncoder::byte(std::uint8_t value) {
    const int bits = settings_.frameBits();
    for (int bit = 0; bit < bits; ++bit) {
        levels_.txd = frameBitLevel(settings_, value, bit);
        hold(timing_.ticksPerBit);
    }
    levels_.txd = true;
}

}  // namespace platform
