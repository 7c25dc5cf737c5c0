#include "panel/scan_loop.h"

namespace panel {

std::unique_ptr<ContentSource> ScanLoop::start(std::unique_ptr<ContentSource> content) {
    if (!content) return nullptr;
    std::swap(content_, content);
    next_ = 0;
    running_ = true;
    return content;
}

void ScanLoop::stop() { running_ = false; }

void ScanLoop::runColumn() {
    if (!running_ || !content_) return;
    const int column = next_;
    link_.frame.columnIndex = static_cast<std::int16_t>(column);
    link_.frame.rowFlags = content_->rows(column);
    if (lamps_ && content_->paintsLamps())
        for (int r = 0; r < kRows; ++r) lamps_->paintLamp(kColumns * column + r, link_.frame.rowFlags[r]);
    // Advanced before the transfer: a command handled inside its drain sets
    // the next column back to 0, and that must stick.
    next_ = (column + 1) % kColumns;
    // Nothing of the content is used past this point: a handler inside the
    // drain may replace it.
    try {
        link_.CommOut();
    } catch (...) {
        running_ = false;
        throw;
    }
}

}  // namespace panel
