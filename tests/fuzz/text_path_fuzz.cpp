// libFuzzer target: the text path of the ticker. Any sequence of UTF-16 code
// units (lone surrogates included) is upper-cased, turned into Windows-1251
// codes, laid out as columns and scrolled; the result must keep its shape.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "ticker/glyph_table.h"
#include "ticker/text_codes.h"
#include "ticker/ticker_state.h"

namespace {

const ticker::GlyphTable& table() {
    static const ticker::GlyphTable t = [] {
        ticker::GlyphTable g;
        ticker::BuildGlyphTable(g);
        return g;
    }();
    return t;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t units = std::min<std::size_t>(size / 2, 2048);
    QString text(static_cast<qsizetype>(units), Qt::Uninitialized);
    for (std::size_t i = 0; i < units; ++i)
        text[static_cast<qsizetype>(i)] = QChar(static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8)));

    ticker::TickerState state(table());

    // Symbol: the code of the first character, or blank without one.
    auto symbol = state.symbolCommand(text);
    const auto codes = ticker::windows1251Codes(ticker::upperCased(text));
    const auto* glyph = dynamic_cast<ticker::SymbolContent*>(symbol.get());
    check(glyph && glyph->code() == (codes.empty() ? ticker::GlyphTable::kBlankCode : codes.front()));

    // String: one space in front, two behind, seven columns a character.
    auto content = state.stringCommand(text);
    const std::int64_t length = state.textLength();
    check(length == static_cast<std::int64_t>(codes.size()) + 3);
    const auto* scroll = dynamic_cast<ticker::TextContent*>(content.get());
    check(scroll && scroll->buffer().size() >= 7 * length - 1);

    // The scroll cycles through exactly 7 * length - 7 offsets and every
    // column read lies inside the buffer. Long texts are checked at the ends.
    const std::int64_t cycle = 7 * length - 7;
    for (std::int64_t step = 0; step < cycle; ++step) {
        const std::int64_t offset = state.scrollOffset();
        check(offset == step);
        if (step < 64 || step > cycle - 64) {
            for (int c = 0; c < 7; ++c) {
                check(offset + c <= 7 * length - 2);
                const std::int16_t pattern = scroll->buffer()[offset + c];
                check(pattern >= 0 && pattern < 128);
                const auto rows = content->rows(c);
                for (int r = 0; r < 7; ++r) check(rows[r] == (((pattern >> r) & 1) != 0));
            }
        }
        state.scrollStep();
    }
    check(state.scrollOffset() == 0);
    return 0;
}
