#include "ticker/ticker_state.h"

#include "ticker/text_codes.h"

namespace ticker {

ColumnBuffer::ColumnBuffer(const GlyphTable& table, std::span<const std::uint8_t> codes)
    : columns_(8 * codes.size() + 1, 0) {
    for (std::size_t i = 0; i < codes.size(); ++i)
        for (int p = 0; p < GlyphTable::kCellColumns; ++p)
            columns_[GlyphTable::kCellColumns * i + static_cast<std::size_t>(p)] = table(codes[i], p);
}

namespace {

QString paddedText(const QString& entry) { return QStringLiteral(" ") + upperCased(entry) + QStringLiteral("  "); }

}  // namespace

std::unique_ptr<panel::ContentSource> TickerState::symbolCommand(const QString& entry) {
    symbolText_ = upperCased(entry);
    const std::vector<std::uint8_t> codes = windows1251Codes(symbolText_.left(2));
    // The scroll is not touched: it goes on over the last text, unseen.
    if (!queue_.setBase(Showing{true, codes.empty() ? GlyphTable::kBlankCode : codes.front(), {}})) return nullptr;
    return std::make_unique<SymbolContent>(table_, queue_.shown()->code);
}

std::unique_ptr<panel::ContentSource> TickerState::stringCommand(const QString& entry) {
    tickerText_ = paddedText(entry);
    tickerCodes_ = windows1251Codes(tickerText_);
    if (!queue_.setBase(Showing{false, 0, tickerCodes_})) return nullptr;
    return contentShown();
}

std::unique_ptr<panel::ContentSource> TickerState::notify(const NoticeEntry& entry, Nanos now) {
    Notice notice{windows1251Codes(paddedText(entry.text)), entry.repeat, entry.durationMs, entry.priority, entry.hold};
    if (!queue_.notify(std::move(notice), now)) return nullptr;
    return contentShown();
}

std::unique_ptr<panel::ContentSource> TickerState::scrollStep(Nanos now) {
    ++scrollOffset_;
    // With a text the offset meets the wrap exactly. Before the first text the
    // wrap is 7 * (0 - 1) = -7, which counting up never meets: the offset is
    // held at 0 instead of running away (it is not shown before a text).
    if (scrollOffset_ >= 7 * (textLength_ - 1)) {
        scrollOffset_ = 0;
        if (showsText() && queue_.passEnded(now)) return contentShown();
    }
    return nullptr;
}

std::unique_ptr<panel::ContentSource> TickerState::timeIs(Nanos now) {
    if (!queue_.timeIs(now)) return nullptr;
    return contentShown();
}

std::unique_ptr<panel::ContentSource> TickerState::contentShown() {
    const Showing* shown = queue_.shown();
    if (!shown) return std::make_unique<SymbolContent>(table_, GlyphTable::kBlankCode);
    if (shown->symbol) return std::make_unique<SymbolContent>(table_, shown->code);
    textLength_ = static_cast<std::int64_t>(shown->codes.size());
    scrollOffset_ = 0;
    return std::make_unique<TextContent>(ColumnBuffer(table_, shown->codes), scrollOffset_);
}

}  // namespace ticker
