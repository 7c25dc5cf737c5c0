#pragma once
// The ticker's state and its two kinds of content for the scan: one glyph
// standing still (Symbol), and a column buffer read at the scroll offset
// (String). Plain classes: the window only asks and wires.
//
// The buffer and the offset are 64-bit. A 16-bit index, as a smaller machine
// would have had it, overflows beyond 4095 characters of text; the cycle the
// user sees is the same at any length.

#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "panel/column_frame.h"
#include "panel/scan_loop.h"
#include "ticker/glyph_table.h"
#include "ticker/notice_queue.h"

namespace ticker {

// The column patterns of a text, seven per character, one after another.
class ColumnBuffer {
public:
    ColumnBuffer() = default;
    ColumnBuffer(const GlyphTable& table, std::span<const std::uint8_t> codes);

    // Blank past the end: the buffer is sized 8 columns a character, more
    // than the scan ever reads (at most 7 * length - 2).
    std::int16_t operator[](std::int64_t index) const {
        return index >= 0 && index < size() ? columns_[static_cast<std::size_t>(index)] : 0;
    }
    std::int64_t size() const { return static_cast<std::int64_t>(columns_.size()); }

private:
    std::vector<std::int16_t> columns_;
};

class SymbolContent final : public panel::ContentSource {
public:
    SymbolContent(const GlyphTable& table, std::uint8_t code) : table_(table), code_(code) {}
    panel::RowFlags rows(int column) override { return panel::decodeColumn(table_(code_, column)); }
    bool paintsLamps() const override { return true; }
    std::uint8_t code() const { return code_; }

private:
    const GlyphTable& table_;
    std::uint8_t code_;
};

// A String command's text as the scan reads it: the padded, upper-cased
// text, its codes and its column buffer. Built where the entry is made (the
// window's side), never on the line: a 1 MiB text takes tens of
// milliseconds to build, dozens of transfers.
struct TickerText {
    QString text;
    std::vector<std::uint8_t> codes;
    ColumnBuffer buffer;
};
std::shared_ptr<const TickerText> buildTickerText(const GlyphTable& table, const QString& entry);

// Holds the text of the command that made it; reads the scroll offset
// afresh for every column, so a tick shows from the next column on.
class TextContent final : public panel::ContentSource {
public:
    TextContent(std::shared_ptr<const TickerText> text, const std::int64_t& scrollOffset)
        : text_(std::move(text)), scrollOffset_(scrollOffset) {}
    panel::RowFlags rows(int column) override { return panel::decodeColumn(text_->buffer[column + scrollOffset_]); }
    bool paintsLamps() const override { return true; }
    const ColumnBuffer& buffer() const { return text_->buffer; }

private:
    std::shared_ptr<const TickerText> text_;
    const std::int64_t& scrollOffset_;
};

// A notification as a feed hands it over: its text, as entered.
struct NoticeEntry {
    QString text;
    int repeat = 1;
    std::int64_t durationMs = 0;
    NoticePriority priority = NoticePriority::Info;
    bool hold = false;
};
// A notification with its text's codes and columns built, on the window's
// side: the line only queues it.
Notice prepareNotice(const GlyphTable& table, const NoticeEntry& entry);

// What the panel shows, as the program tells it (its state on the network).
struct ShownNow {
    enum Base { None, Symbol, Text } base = None;
    QString symbol, text;  // upper-cased, as shown; the text without its padding
    bool noticeShown = false;
    QString notice;
};

class TickerState {
public:
    using Nanos = std::int64_t;
    explicit TickerState(const GlyphTable& table) : table_(table) {}

    // Each returns the content the scan shows from now on, at column 0, or
    // null when what is shown stays (new base content under a notification).
    //
    // The Symbol command once its dialog has closed. An empty entry (or a
    // cancelled dialog) has no first character: the panel shows blank.
    std::unique_ptr<panel::ContentSource> symbolCommand(const QString& entry);
    // The same with the entry upper-cased beforehand (on the window's side).
    std::unique_ptr<panel::ContentSource> upperCasedSymbolCommand(QString upperCasedEntry);
    // The String command once its dialog has closed: the padded text, its
    // buffer, the scroll back at 0.
    std::unique_ptr<panel::ContentSource> stringCommand(const QString& entry);
    // The same with the text built beforehand: it only takes its place.
    // Returns the text it replaces too, for the caller to let go of.
    struct Replaced {
        std::unique_ptr<panel::ContentSource> content;
        std::shared_ptr<const TickerText> previous;
    };
    Replaced stringCommand(std::shared_ptr<const TickerText> text);
    // A notification over the base content (see NoticeQueue), at line time
    // `now`: prepared beforehand (see prepareNotice), or from its entry.
    std::unique_ptr<panel::ContentSource> notify(Notice notice, Nanos now);
    std::unique_ptr<panel::ContentSource> notify(const NoticeEntry& entry, Nanos now);
    // Timer1: one column on, wrapping at 7 * (textLength - 1). A wrap ends a
    // pass, which may end a notification.
    std::unique_ptr<panel::ContentSource> scrollStep(Nanos now = 0);
    // Before each column: a notification shown for a time may be over.
    std::unique_ptr<panel::ContentSource> timeIs(Nanos now);

    const QString& symbolText() const { return symbolText_; }
    const QString& tickerText() const { return text_->text; }
    std::span<const std::uint8_t> tickerCodes() const { return text_->codes; }
    // Of the text being scrolled (the base text's, or a notification's).
    std::int64_t textLength() const { return textLength_; }
    std::int64_t scrollOffset() const { return scrollOffset_; }
    // A text is shown, scrolling (not a symbol, not nothing yet).
    bool showsText() const { return queue_.shown() && !queue_.shown()->symbol; }
    const NoticeQueue& notices() const { return queue_; }
    ShownNow shownNow() const;

private:
    std::unique_ptr<panel::ContentSource> contentShown();
    ShownNow::Base base_ = ShownNow::None;

    const GlyphTable& table_;
    QString symbolText_;
    // The base text, built (no text before the first String command).
    std::shared_ptr<const TickerText> text_ = std::make_shared<const TickerText>();
    std::int64_t textLength_ = 0;
    std::int64_t scrollOffset_ = 0;
    NoticeQueue queue_;
};

}  // namespace ticker
