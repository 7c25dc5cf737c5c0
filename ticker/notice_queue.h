#pragma once
// What Lumatick shows, whatever fed it (the window, a followed file, standard
// input, the network): a base content, the symbol or text the user last set,
// and notifications shown over it for a while, after which the base comes
// back from its start.
//
// - A notification starts at once when nothing else is notified; the scan
//   starts it at column 0 at the end of the transfer in progress.
// - It plays `repeat` passes of its text, or for `durationMs` when that is
//   given; then the next one waiting, or the base.
// - An alert interrupts an info: the info goes back to the head of its line
//   and plays again, whole, once the alerts are done. Alerts wait ahead of
//   infos; each kind waits first in, first out.
// - A held notification plays its passes and then stays, its text passing
//   again and again, until the next message (a notification, or new base
//   content) arrives, which ends it at once.
// - New base content while a notification plays changes the base quietly:
//   the notification plays on, and the new base follows it.
// - At most kMaxWaiting notifications wait in each line: one more drops the
//   oldest waiting in its line, so that a flood shows its newest.
//
// Plain C++: the queue knows texts only as their codes, and time as the
// line clock's nanoseconds.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ticker {

struct TickerText;  // a text's columns (ticker_state.h), built before the line gets it

enum class NoticePriority { Info, Alert };

struct Notice {
    std::vector<std::uint8_t> codes;  // the text's codes, padded as a String's
    int repeat = 1;                   // passes of the text
    std::int64_t durationMs = 0;      // > 0: shown this long instead of `repeat` passes
    NoticePriority priority = NoticePriority::Info;
    bool hold = false;
    std::string text = {};  // as entered, UTF-8: what the program says it shows
    // The columns of `codes`, built on the window's side; the queue only
    // carries them.
    std::shared_ptr<const TickerText> built = {};
};

// One thing the panel shows: a symbol standing still, or a scrolling text.
struct Showing {
    bool symbol = false;
    std::uint8_t code = 0;            // the symbol
    std::vector<std::uint8_t> codes;  // the text's codes, padded
};

class NoticeQueue {
public:
    using Nanos = std::int64_t;
    static constexpr std::size_t kMaxWaiting = 64;

    // Each of these returns true when what is shown changed: the scan starts
    // again at column 0, a text at its start.
    bool setBase(Showing base);
    bool notify(Notice notice, Nanos now);
    // The shown text scrolled through to its end (the scroll wrapped).
    bool passEnded(Nanos now);
    // The line clock moved on: a notification shown for a time may be over.
    bool timeIs(Nanos now);

    // What to show now: a notification, else the base; null before either.
    const Showing* shown() const;
    const Notice* notice() const { return current_ ? &*current_ : nullptr; }
    std::size_t waiting() const { return alerts_.size() + infos_.size(); }
    // Passes of the base text, counted while it is shown.
    std::uint64_t basePasses() const { return basePasses_; }
    // Notifications dropped unseen because too many waited.
    std::uint64_t dropped() const { return dropped_; }

private:
    bool othersWaiting() const { return waiting() > 0; }
    void startNext(Nanos now);
    void start(Notice notice, Nanos now);

    std::optional<Showing> base_;
    std::optional<Notice> current_;
    Showing currentShowing_;
    int passes_ = 0;
    Nanos since_ = 0;
    std::deque<Notice> alerts_, infos_;
    std::uint64_t basePasses_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace ticker
