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

std::shared_ptr<const TickerText> buildTickerText(const GlyphTable& table, const QString& entry) {
    auto text = std::make_shared<TickerText>();
    text->text = paddedText(entry);
    text->codes = windows1251Codes(text->text);
    text->buffer = ColumnBuffer(table, text->codes);
    return text;
}

std::unique_ptr<panel::ContentSource> TickerState::symbolCommand(const QString& entry) {
    return upperCasedSymbolCommand(upperCased(entry));
}

std::unique_ptr<panel::ContentSource> TickerState::upperCasedSymbolCommand(QString upperCasedEntry) {
    symbolText_ = std::move(upperCasedEntry);
    base_ = ShownNow::Symbol;
    const std::vector<std::uint8_t> codes = windows1251Codes(symbolText_.left(2));
    // The scroll is not touched: it goes on over the last text, unseen.
    if (!queue_.setBase(Showing{true, codes.empty() ? GlyphTable::kBlankCode : codes.front(), {}})) return nullptr;
    return std::make_unique<SymbolContent>(table_, queue_.shown()->code);
}

std::unique_ptr<panel::ContentSource> TickerState::stringCommand(const QString& entry) {
    return stringCommand(buildTickerText(table_, entry)).content;
}

TickerState::Replaced TickerState::stringCommand(std::shared_ptr<const TickerText> text) {
    Replaced out{nullptr, std::move(text_)};
    text_ = std::move(text);
    base_ = ShownNow::Text;
    // The queue keeps a copy of the codes (a copy, not a build: a 1 MiB text's
    // take a fraction of a transfer).
    if (queue_.setBase(Showing{false, 0, text_->codes})) out.content = contentShown();
    return out;
}

Notice prepareNotice(const GlyphTable& table, const NoticeEntry& entry) {
    std::shared_ptr<const TickerText> built = buildTickerText(table, entry.text);
    Notice notice{built->codes, entry.repeat, entry.durationMs, entry.priority, entry.hold};
    notice.text = upperCased(entry.text).toStdString();
    notice.built = std::move(built);
    return notice;
}

std::unique_ptr<panel::ContentSource> TickerState::notify(Notice notice, Nanos now) {
    if (!queue_.notify(std::move(notice), now)) return nullptr;
    return contentShown();
}

std::unique_ptr<panel::ContentSource> TickerState::notify(const NoticeEntry& entry, Nanos now) {
    return notify(prepareNotice(table_, entry), now);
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

ShownNow TickerState::shownNow() const {
    ShownNow s;
    s.base = base_;
    s.symbol = symbolText_.left(!symbolText_.isEmpty() && symbolText_[0].isHighSurrogate() ? 2 : 1);
    const QString& padded = text_->text;
    if (padded.size() >= 3) s.text = padded.mid(1, padded.size() - 3);
    if (const Notice* n = queue_.notice()) {
        s.noticeShown = true;
        s.notice = QString::fromStdString(n->text);
    }
    return s;
}

std::unique_ptr<panel::ContentSource> TickerState::contentShown() {
    const Showing* shown = queue_.shown();
    if (!shown) return std::make_unique<SymbolContent>(table_, GlyphTable::kBlankCode);
    if (shown->symbol) return std::make_unique<SymbolContent>(table_, shown->code);
    textLength_ = static_cast<std::int64_t>(shown->codes.size());
    scrollOffset_ = 0;
    // Both come built: the base text with its command, a notification
    // before it was queued (one queued without is built here, on the line).
    if (const Notice* notice = queue_.notice(); notice && notice->built)
        return std::make_unique<TextContent>(notice->built, scrollOffset_);
    if (!queue_.notice() && shown->codes == text_->codes) return std::make_unique<TextContent>(text_, scrollOffset_);
    auto text = std::make_shared<TickerText>();
    text->codes = shown->codes;
    text->buffer = ColumnBuffer(table_, text->codes);
    return std::make_unique<TextContent>(std::move(text), scrollOffset_);
}

}  // namespace ticker
