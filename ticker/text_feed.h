#pragma once
// Texts for the ticker from outside its window, for unattended use: a file
// that is followed while scripts and editors change it, or the lines of
// standard input. Each new text goes to `onText`, to be shown as if it had
// been entered in the String dialog; trouble goes to `onProblem`, once for
// each new kind of trouble, and the last text stays meanwhile.

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/files/line_feed.h"
#include "platform/loop/event_pump.h"

namespace ticker {

using TextHandler = std::function<void(const QString& text)>;
using ProblemHandler = std::function<void(const QString& message)>;

// A text longer than this is not shown (the limit of a line of standard
// input too): its column buffer alone would take 16 bytes a character.
using platform::kMaxFeedBytes;
// Lines of standard input, each a new text.
using platform::LineFeed;

// Why the file at `path` cannot be followed at all, or an empty text: a
// FIFO, a socket or a device (which never hold a text to read whole; the
// lines of a pipe come through standard input). Looks without opening it.
// A missing file is no reason: it is followed until it is there.
QString refusedTextFile(const QString& path);

// A file's contents as one ticker text: UTF-8, each line break (LF, CR LF or
// CR) a space, a trailing one dropped.
QString tickerTextOfFile(const QByteArray& contents);

class TextFileFollower final : public QObject {
public:
    // The file is looked at again this often too, for changes the watcher
    // cannot see (a file system without notifications, a watch that could
    // not be set).
    static constexpr int kPollMs = 500;

    // Reads the file at once; a missing or unreadable one is reported and
    // followed until it is there. `pollMs` 0: the watcher alone.
    TextFileFollower(QString path, platform::EventPump& pump, TextHandler onText, ProblemHandler onProblem,
                     int pollMs = kPollMs, QObject* parent = nullptr);
    ~TextFileFollower() override;

    // Looks at the file and passes on its text if that has changed.
    void check();

    const QString& path() const { return path_; }
    // The last text passed on.
    const std::optional<QString>& text() const { return text_; }
    // The watcher holds the file that is at the path now (not one that was
    // renamed over).
    bool watchesCurrentFile() const;

private:
    struct Identity {
        quint64 device = 0, inode = 0;
        qint64 size = 0, modifiedNs = 0, changedNs = 0;
        bool operator==(const Identity&) const = default;
    };
    void problem(const QString& message);
    void watchFile(quint64 device, quint64 inode);

    QString path_;
    TextHandler onText_;
    ProblemHandler onProblem_;
    QFileSystemWatcher watcher_;
    std::unique_ptr<platform::Timer> poll_;
    std::optional<Identity> read_;     // the file last read
    std::optional<Identity> watched_;  // device and inode under the watch
    std::optional<QString> text_;
    QString problem_;  // the trouble last reported, until the file reads again
};

}  // namespace ticker
