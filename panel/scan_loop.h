#pragma once
// The refresh of the panel: one column after another, without pause, for as
// long as the program runs. Each transfer addresses one column only, so the
// picture exists only while the scan keeps sending it.

#include <functional>
#include <memory>

#include "panel/column_frame.h"
#include "panel/dimming.h"
#include "panel/lamp_painter.h"
#include "panel/panel_link.h"

namespace panel {

// What the scan shows: the row flags of a column, asked afresh for every
// column so that changes show from the next column on.
class ContentSource {
public:
    virtual ~ContentSource() = default;
    virtual RowFlags rows(int column) = 0;
    // Whether the scan paints the lamps of a column as it sends it.
    virtual bool paintsLamps() const = 0;
};

// Adapts a callable to a ContentSource.
class FunctionContent final : public ContentSource {
public:
    FunctionContent(std::function<RowFlags(int)> rows, bool paints) : rows_(std::move(rows)), paints_(paints) {}
    RowFlags rows(int column) override { return rows_(column); }
    bool paintsLamps() const override { return paints_; }

private:
    std::function<RowFlags(int)> rows_;
    bool paints_;
};

class ScanLoop {
public:
    ScanLoop(PanelLink& link, LampPainter* lamps) : link_(link), lamps_(lamps) {}

    // Replaces the content and starts again at column 0. The transfer under
    // way (if this is called from inside its drain) finishes as usual; the
    // old content is never shown again, and is returned for the caller to
    // let go of.
    std::unique_ptr<ContentSource> start(std::unique_ptr<ContentSource> content);
    // Ends the scan for good (window closed, port lost).
    void stop();
    bool running() const { return running_; }

    // One column: ask the content, paint, CommOut. Throws PortError (the
    // scan is stopped first). Dimmed, a transfer may instead be one that
    // lights nothing (see dimming.h).
    void runColumn();

    // Brightness and quiet hours, from the next column on; the quiet hours
    // read the local time of `clock`'s now.
    void setDimming(const Dimming& dimming, const platform::Clock& clock);
    void setBrightness(int percent) { pacing_ = BlankPacing(percent); }

private:
    void send();

    PanelLink& link_;
    LampPainter* lamps_;
    std::unique_ptr<ContentSource> content_;
    bool running_ = false;
    int next_ = 0;
    BlankPacing pacing_;
    int blanksOwed_ = 0;
    int lastColumn_ = 0;
    std::optional<QuietHours> quiet_;
    LocalMinute localMinute_;
    const platform::Clock* clock_ = nullptr;
};

}  // namespace panel
