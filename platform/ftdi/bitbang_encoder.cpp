/*
 * Turns bytes and line changes into a buffer of pin states. byte() appends a frame and marks where
 * its last stop bit starts; setLine() may flip states from that mark on before it appends more.
 * Once the states are sent, clear() starts the buffer over.
 */
#include "platform/ftdi/bitbang_encoder.h"

#include <algorithm>

namespace platform {

// Idle (TXD high, RTS and DTR released) gives 0x15; asserting DTR alone from there gives 0x05.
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

BitBangEncoder::BitBangEncoder(const SerialSettings& settings, BitBangTiming timing, LineLevels levels,
                               std::uint8_t invertedPins)
    : settings_(settings),
      timing_(timing),
      levels_(levels),
      inverted_(static_cast<std::uint8_t>(invertedPins & bitbang_pins::kOutputs)) {
    levels_.txd = true;  // between frames the line idles at mark
}

// Both kinds of index point into states_, so they must be reset with it.
void BitBangEncoder::clear() {
    states_.clear();
    changeFrom_ = 0;
    lastChange_[0] = lastChange_[1] = -1;
}

void BitBangEncoder::hold(int ticks) { states_.insert(states_.end(), static_cast<std::size_t>(ticks), pins(levels_)); }

// With 4 ticks a bit and one 44-state frame encoded, a first change flips states 40 to 43 and adds
// none; changing the same line again lands at 44 and appends 4.
void BitBangEncoder::setLine(Wire wire, bool asserted) {
    if (wire == Wire::TXD) return;
    const bool isDtr = wire == Wire::DTR;
    bool& level = isDtr ? levels_.dtr : levels_.rts;
    if (level == asserted) return;
    const std::ptrdiff_t bit = timing_.ticksPerBit;
    std::ptrdiff_t at = changeFrom_;
    if (lastChange_[isDtr] >= 0) at = std::max(at, lastChange_[isDtr] + bit);
    const auto size = static_cast<std::ptrdiff_t>(states_.size());
    if (at > size) hold(static_cast<int>(at - size));
    // From `at` on the states already encoded carry the new level: they are
    // stop bits and holds, at mark, after the last start bit.
    const std::uint8_t pin = isDtr ? bitbang_pins::kDtr : bitbang_pins::kRts;
    // Flipping works for inverted pins too, since these states all still hold the old level.
    for (auto i = static_cast<std::size_t>(at); i < states_.size(); ++i) states_[i] ^= pin;
    // Must precede the hold below, which encodes levels_ as it then stands.
    level = asserted;
    const auto held = static_cast<std::ptrdiff_t>(states_.size()) - at;
    if (held < bit) hold(static_cast<int>(bit - held));
    lastChange_[isDtr] = at;
    // A later change of the other line may share this tick but not land before it.
    changeFrom_ = at;
}

void BitBangEncoder::byte(std::uint8_t value) {
    const int bits = settings_.frameBits();
    for (int bit = 0; bit < bits; ++bit) {
        levels_.txd = frameBitLevel(settings_, value, bit);
        hold(timing_.ticksPerBit);
    }
    levels_.txd = true;
    // A change after this byte may start with its last stop bit.
    changeFrom_ = static_cast<std::ptrdiff_t>(states_.size()) - timing_.ticksPerBit;
}

}  // namespace platform
