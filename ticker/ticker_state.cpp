#include "ticker/ticker_state.h"

#include "ticker/text_codes.h"

namespace ticker {

ColumnBuffer::ColumnBuffer(const GlyphTable& table, std::span<const std::uint8_t> codes)
    : columns_(8 * codes.size() + 1, 0) {
    for (std::size_t i = 0; i < codes.size(); ++i)
        for (int p = 0; p < GlyphTable::kCellColumns; ++p)
            columns_[GlyphTable::kCellColumns * i + static_cast<std::size_t>(p)] = table(codes[i], p);
}

std::unique_ptr<panel::ContentSource> TickerState::symbolCommand(const QString& entry) {
    symbolText_ = upperCased(entry);
    const std::vector<std::uint8_t> codes = windows1251Codes(symbolText_.left(2));
    return std::make_unique<SymbolContent>(table_, codes.empty() ? GlyphTable::kBlankCode : codes.front());
}

std::unique_ptr<panel::ContentSource> TickerState::stringCommand(const QString& entry) {
    tickerText_ = QStringLiteral(" ") + upperCased(entry) + QStringLiteral("  ");
    tickerCodes_ = windows1251Codes(tickerText_);
    textLength_ = static_cast<std::int64_t>(tickerCodes_.size());
    scrollOffset_ = 0;
    return std::make_unique<TextContent>(ColumnBuffer(table_, tickerCodes_), scrollOffset_);
}

void TickerState::scrollStep() {
    ++scrollOffset_;
    // With a text the offset meets the wrap exactly. Before the first text the
    // wrap is 7 * (0 - 1) = -7, which counting up never meets: the offset is
    // held at 0 instead of running away (it is not shown before a text).
    if (scrollOffset_ >= 7 * (textLength_ - 1)) scrollOffset_ = 0;
}

}  // namespace ticker
