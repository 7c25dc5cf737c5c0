#pragma once
// Lines from a file descriptor (standard input), for a program fed by a
// script: each complete line goes to `onText`, only the newest of a burst (the
// others would be replaced at once); at the end a last line without its line
// break counts too. A line longer than kMaxFeedBytes is left out and said to
// `onProblem`, as is a read that fails. The descriptor keeps its blocking
// mode: it is read only when the event loop's notifier says there is
// something, so nothing waits.

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <functional>
#include <memory>

namespace platform {

constexpr qint64 kMaxFeedBytes = 1 << 20;

class LineFeed final : public QObject {
public:
    LineFeed(int fd, std::function<void(const QString&)> onText, std::function<void(const QString&)> onProblem,
             QObject* parent = nullptr);
    ~LineFeed() override;

    // Reads what is waiting, once; from the notifier.
    void readAvailable();
    bool ended() const { return ended_; }

private:
    void end();

    int fd_;
    std::function<void(const QString&)> onText_;
    std::function<void(const QString&)> onProblem_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray partial_;
    bool cutting_ = false;  // the line in progress went past kMaxFeedBytes
    bool ended_ = false;
};

}  // namespace platform
