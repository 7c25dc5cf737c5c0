#include "panel/scan_loop.h"

namespace panel {

std::unique_ptr<ContentSource> ScanLoop::start(std::unique_ptr<ContentSource> content) {
    if (!content) return nullptr;
    if (running_ && content_ && columnsSent_ < kColumns) {
        std::swap(waiting_, content);
        return content;  // the one that waited, if any
    }
    if (waiting_) retire(std::move(waiting_));
    std::swap(content_, content);
    next_ = 0;
    columnsSent_ = 0;
    running_ = true;
    return content;
}

void ScanLoop::switchTo(std::unique_ptr<ContentSource> content) {
    std::swap(content_, content);
    next_ = 0;
    columnsSent_ = 0;
    retire(std::move(content));
}

void ScanLoop::retire(std::unique_ptr<ContentSource> content) {
    if (retire_) retire_(std::move(content));
}

void ScanLoop::stop() { running_ = false; }

void ScanLoop::setDimming(const Dimming& dimming, const platform::Clock& clock) {
    pacing_ = BlankPacing(dimming.brightness);
    blanksOwed_ = 0;
    quiet_ = dimming.quiet;
    localMinute_ = dimming.localMinute ? dimming.localMinute : wallClockMinute();
    clock_ = &clock;
}

void ScanLoop::runColumn() {
    if (!running_ || !content_) return;
    if (blanksOwed_ > 0) {
        // The column just sent again, lighting nothing: a valid transfer, so
        // the panel takes it as any other; the lamps on the window are not
        // dimmed.
        --blanksOwed_;
        link_.frame.columnIndex = static_cast<std::int16_t>(lastColumn_);
        link_.frame.rowFlags = {};
        send();
        return;
    }
    // The content shown has been sent whole: a waiting one takes over.
    if (waiting_ && columnsSent_ >= kColumns) switchTo(std::move(waiting_));
    const int column = next_;
    link_.frame.columnIndex = static_cast<std::int16_t>(column);
    link_.frame.rowFlags = content_->rows(column);
    if (quiet_ && quiet_->contains(localMinute_(clock_->now()))) link_.frame.rowFlags = {};
    if (lamps_ && content_->paintsLamps())
        for (int r = 0; r < kRows; ++r) lamps_->paintLamp(kColumns * column + r, link_.frame.rowFlags[r]);
    // Advanced before the transfer: a command handled inside its drain sets
    // the next column back to 0, and that must stick.
    next_ = (column + 1) % kColumns;
    if (columnsSent_ < kColumns) ++columnsSent_;
    lastColumn_ = column;
    blanksOwed_ = pacing_.blanksAfterColumn();
    // Nothing of the content is used past this point: a handler inside the
    // drain may replace it.
    send();
}

void ScanLoop::send() {
    try {
        link_.CommOut();
    } catch (...) {
        running_ = false;
        throw;
    }
}

}  // namespace panel
