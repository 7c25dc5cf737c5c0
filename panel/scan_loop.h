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

    // Replaces the content. Once the content shown has been sent whole (its
    // seven columns from column 0), the new one takes over at the end of the
    // transfer under way (if this is called from inside its drain) and the
    // scan starts again at column 0; the old content is never shown again.
    // Before that, the new content waits for the end of the pass in progress,
    // so that contents changing faster than the panel refreshes still reach
    // it as whole pictures; a newer content replaces the one waiting.
    // Returns the content let go of now (the one shown, or the one that was
    // waiting), for the caller to free.
    std::unique_ptr<ContentSource> start(std::unique_ptr<ContentSource> content);
    // Where a content let go of at the end of a pass goes (freed there by
    // default); set before the scan starts.
    void onRetired(std::function<void(std::unique_ptr<ContentSource>)> retire) { retire_ = std::move(retire); }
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
    void switchTo(std::unique_ptr<ContentSource> content);
    void retire(std::unique_ptr<ContentSource> content);

    PanelLink& link_;
    LampPainter* lamps_;
    std::unique_ptr<ContentSource> content_;
    std::unique_ptr<ContentSource> waiting_;  // takes over at the end of the pass
    std::function<void(std::unique_ptr<ContentSource>)> retire_;
    bool running_ = false;
    int next_ = 0;
    int columnsSent_ = 0;  // of the content shown, up to kColumns
    BlankPacing pacing_;
    int blanksOwed_ = 0;
    int lastColumn_ = 0;
    std::optional<QuietHours> quiet_;
    LocalMinute localMinute_;
    const platform::Clock* clock_ = nullptr;
};

}  // namespace panel
