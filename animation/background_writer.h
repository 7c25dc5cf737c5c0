#pragma once
// Writes one file on a thread of its own. Replacing a file whole means an
// fsync, which on this machine's disk takes some 8 ms (on an SD card or a
// spinning disk far more): on the UI thread that would hold the scan and
// leave one column lit on the panel for all that time. A request not yet
// begun is replaced by a newer one, so the thread never falls behind.

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace animation {

class BackgroundWriter {
public:
    // What a request does: write `bytes` to `path`, or remove `path` when
    // there are none; returns why not.
    using Action = std::function<std::optional<QString>(const QString& path, const std::optional<QByteArray>& bytes)>;
    // Files by name, replaced whole (writeFileAtomically).
    BackgroundWriter();
    explicit BackgroundWriter(Action action);
    // Finishes the request under way and the one waiting, then ends the thread.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Replaces `path` whole with `bytes` (QSaveFile), soon.
    void write(const QString& path, const QByteArray& bytes);
    // Removes `path`, after any write asked before.
    void remove(const QString& path);
    // Waits until every request so far is done.
    void finish();
    // The failure of a request done since the last call, if any.
    std::optional<QString> takeError();

private:
    struct Request {
        QString path;
        std::optional<QByteArray> bytes;  // none: remove
    };
    void submit(Request r);
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::optional<Request> waiting_;
    bool working_ = false;
    bool stopping_ = false;
    std::optional<QString> error_;
    Action action_;
    std::thread thread_;
};

}  // namespace animation
