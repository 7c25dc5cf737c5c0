#include "ticker/text_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/files/file_access.h"

namespace ticker {
namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// The kernel stamps files from a clock that moves in steps of a few
// milliseconds: a second write within the step after a read leaves size and
// times as they were. A file read so soon after its last change is read
// again at the next look.
constexpr qint64 kSettledNs = 1'000'000'000;

qint64 nanos(const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

QString reasonFor(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR: return QStringLiteral("no such file");
        case EACCES:
        case EPERM: return QStringLiteral("permission denied");
        default: return QString::fromLocal8Bit(std::strerror(err));
    }
}

QString notRegular(unsigned mode) { return "is " + platform::kindOfNonRegular(mode) + ", not a regular file"; }

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

QString refusedTextFile(const QString& path) {
    struct stat st {};
    if (::stat(platform::encodePath(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return QStringLiteral("%1: is %2, not a regular file; lines from a pipe go to --text-file - (standard input)")
        .arg(platform::printable(path), platform::kindOfNonRegular(st.st_mode));
}

QString tickerTextOfFile(const QByteArray& contents) {
    QByteArray bytes = contents;
    if (bytes.startsWith(kUtf8Bom)) bytes.remove(0, 3);
    if (bytes.endsWith("\r\n"))
        bytes.chop(2);
    else if (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    bytes.replace("\r\n", " ");
    bytes.replace('\n', ' ');
    bytes.replace('\r', ' ');
    return QString::fromUtf8(bytes);
}

TextFileFollower::TextFileFollower(QString path, platform::EventPump& pump, TextHandler onText,
                                   ProblemHandler onProblem, int pollMs, QObject* parent)
    : QObject(parent), path_(std::move(path)), onText_(std::move(onText)), onProblem_(std::move(onProblem)) {
    // The folder too: a file that is deleted and made again, or that is not
    // there yet, shows up as a change of its folder.
    watcher_.addPath(QFileInfo(path_).absolutePath());
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { check(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { check(); });
    if (pollMs > 0) {
        poll_ = pump.createTimer([this] { check(); });
        poll_->setInterval(pollMs);
        poll_->start();
    }
    check();
}

TextFileFollower::~TextFileFollower() = default;

void TextFileFollower::check() {
    // Opened without waiting, so that a FIFO at the path cannot block the
    // window; it is then refused as not a regular file.
    const QByteArray name = platform::encodePath(path_);
    Fd file{::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    struct stat st {};
    if (file.fd < 0) {
        // A socket cannot be opened at all: say what it is.
        const int err = errno;
        if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) return problem(notRegular(st.st_mode));
        return problem(reasonFor(err));
    }
    if (::fstat(file.fd, &st) != 0) return problem(reasonFor(errno));
    if (!S_ISREG(st.st_mode)) return problem(notRegular(st.st_mode));
    // A file renamed over the followed one is a new file: the watch on the
    // old one would never fire again.
    watchFile(st.st_dev, st.st_ino);

    const Identity id{st.st_dev, st.st_ino, st.st_size, nanos(st.st_mtim), nanos(st.st_ctim)};
    if (read_ && *read_ == id) return;
    if (st.st_size > kMaxFeedBytes) return problem(QStringLiteral("longer than 1 MiB"));
    QByteArray contents;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return problem(reasonFor(errno));
        if (n == 0) break;
        contents.append(chunk, n);
        // It may have grown since it was measured.
        if (contents.size() > kMaxFeedBytes) return problem(QStringLiteral("longer than 1 MiB"));
    }
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
    if (nowNs - id.modifiedNs >= kSettledNs && nowNs - id.changedNs >= kSettledNs)
        read_ = id;
    else
        read_.reset();
    problem_.clear();

    QString text = tickerTextOfFile(contents);
    if (text_ && *text_ == text) return;
    text_ = std::move(text);
    onText_(*text_);
}

bool TextFileFollower::watchesCurrentFile() const {
    struct stat st {};
    if (::stat(platform::encodePath(path_).constData(), &st) != 0) return false;
    return watched_ && watched_->device == st.st_dev && watched_->inode == st.st_ino &&
           watcher_.files().contains(path_);
}

void TextFileFollower::watchFile(quint64 device, quint64 inode) {
    const bool watching = watcher_.files().contains(path_);
    if (watching && watched_ && watched_->device == device && watched_->inode == inode) return;
    if (watching) watcher_.removePath(path_);
    if (watcher_.addPath(path_))
        watched_ = Identity{device, inode};
    else
        watched_.reset();  // the poll still looks
}

void TextFileFollower::problem(const QString& reason) {
    read_.reset();
    if (reason == problem_) return;
    problem_ = reason;
    onProblem_(QStringLiteral("%1: %2; the panel keeps what it shows until the file can be read")
                   .arg(platform::printable(path_), reason));
}

}  // namespace ticker
