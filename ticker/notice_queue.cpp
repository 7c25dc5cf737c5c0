/*
 * Decides what the panel shows from a base, one current notification and two waiting lines. Calls
 * to notify, passEnded and timeIs can lead to startNext, which takes from the alerts before the
 * infos and falls back to the base when both are empty. Every notification begins through start,
 * which resets the pass count and the start time.
 */
#include "ticker/notice_queue.h"

#include <utility>

namespace ticker {

bool NoticeQueue::setBase(Showing base) {
    base_ = std::move(base);
    if (!current_) return true;
    // A held notification waits for exactly this: the next message.
    if (current_->hold) {
        current_.reset();
        return true;
    }
    return false;
}

bool NoticeQueue::notify(Notice notice, Nanos now) {
    if (notice.repeat < 1) notice.repeat = 1;
    if (!current_) {
        start(std::move(notice), now);
        return true;
    }
    const bool alert = notice.priority == NoticePriority::Alert;
    std::deque<Notice>& line = alert ? alerts_ : infos_;
    // With 64 waiting, the oldest goes before the new one joins, so the line stays at 64.
    if (line.size() >= kMaxWaiting) line.pop_front(), ++dropped_;
    line.push_back(std::move(notice));
    if (current_->hold) {
        startNext(now);
        return true;
    }
    if (alert && current_->priority == NoticePriority::Info) {
        // The alert already waits in its own line, so startNext picks it ahead of the info put
        // back here.
        infos_.push_front(std::move(*current_));
        startNext(now);
        return true;
    }
    return false;
}

bool NoticeQueue::passEnded(Nanos now) {
    if (!current_) {
        if (base_ && !base_->symbol) ++basePasses_;
        return false;
    }
    ++passes_;
    // A notification with a duration ignores its passes; timeIs ends it.
    if (current_->durationMs > 0 || passes_ < current_->repeat) return false;
    if (current_->hold && !othersWaiting()) return false;
    startNext(now);
    return true;
}

bool NoticeQueue::timeIs(Nanos now) {
    if (!current_ || current_->durationMs <= 0) return false;
    // Milliseconds to nanoseconds: 1500 ms are over once now is 1,500,000,000 past since_.
    if (now - since_ < current_->durationMs * 1'000'000) return false;
    if (current_->hold && !othersWaiting()) return false;
    startNext(now);
    return true;
}

const Showing* NoticeQueue::shown() const {
    if (current_) return &currentShowing_;
    return base_ ? &*base_ : nullptr;
}

void NoticeQueue::startNext(Nanos now) {
    std::deque<Notice>& line = alerts_.empty() ? infos_ : alerts_;
    if (line.empty()) {
        current_.reset();
        return;
    }
    Notice next = std::move(line.front());
    line.pop_front();
    start(std::move(next), now);
}

void NoticeQueue::start(Notice notice, Nanos now) {
    // The codes are copied first, because the move on the next line takes them out of notice.
    currentShowing_ = Showing{false, 0, notice.codes};
    current_ = std::move(notice);
    passes_ = 0;
    since_ = now;
}

}  // namespace ticker
