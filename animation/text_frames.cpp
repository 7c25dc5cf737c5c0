/*
 * Turns text into frames in one of two ways: one glyph a frame, or a seven-column window moved
 * along the laid-out ticker text one column at a time. Both gather seven column values and pass
 * them through the same conversion to cells.
 */
#include "animation/text_frames.h"

#include "ticker/glyph_table.h"
#include "ticker/text_codes.h"
#include "ticker/ticker_state.h"

namespace animation {
namespace {

// Bit r of a column value is row r, so a value of 5 lights rows 0 and 2 of that column.
FrameStore::Frame frameOfColumns(const std::array<std::int16_t, panel::kColumns>& columns) {
    FrameStore::Frame f{};
    for (int c = 0; c < panel::kColumns; ++c)
        for (int r = 0; r < panel::kRows; ++r)
            f[std::size_t(panel::kRows * c + r)] = (columns[std::size_t(c)] >> r) & 1;
    return f;
}

}  // namespace

std::vector<FrameStore::Frame> textFrames(const QString& text, TextLayout layout) {
    // Built on the first call and shared by the later ones.
    static const ticker::GlyphTable table = [] {
        ticker::GlyphTable t;
        ticker::BuildGlyphTable(t);
        return t;
    }();
    std::vector<FrameStore::Frame> frames;
    if (layout == TextLayout::CharacterPerFrame) {
        for (std::uint8_t code : ticker::windows1251Codes(ticker::upperCased(text))) {
            std::array<std::int16_t, panel::kColumns> columns{};
            for (int c = 0; c < panel::kColumns; ++c) columns[std::size_t(c)] = table(code, c);
            frames.push_back(frameOfColumns(columns));
            // Stops at one frame more than a store holds, so a caller can tell text that is too
            // long from text that just fits.
            if (int(frames.size()) > FrameStore::kFrames) break;
        }
        return frames;
    }
    // The text as Lumatick scrolls it: padded, one column a step, until the
    // scroll wraps.
    const auto built = ticker::buildTickerText(table, text);
    // Five codes give 7 * 4 = 28 steps, the last reading columns 27 to 33. The signed cast comes
    // before the subtraction, so no codes would give a negative count and no frames.
    const std::int64_t steps = 7 * (std::int64_t(built->codes.size()) - 1);
    for (std::int64_t o = 0; o < steps && int(frames.size()) <= FrameStore::kFrames; ++o) {
        std::array<std::int16_t, panel::kColumns> columns{};
        for (int c = 0; c < panel::kColumns; ++c) columns[std::size_t(c)] = built->buffer[o + c];
        frames.push_back(frameOfColumns(columns));
    }
    return frames;
}

}  // namespace animation
