/*
 * Keeps one user's files in a folder that only this user can enter. A successful open() comes
 * first: it makes or checks the folder and stores its descriptor in fd_, and the other file
 * operations work relative to that descriptor, so they stay in the same folder even if its path
 * later leads elsewhere. Before that they report that it is not open, or answer false or an empty
 * list. Reading, writing and listing accept only regular files owned by user_.
 */
#include "platform/files/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// Closes the descriptor on early returns; setting fd to -1 gives it up.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

PrivateFolder::PrivateFolder(QString path, uid_t user) : path_(std::move(path)), user_(user) {}
// The effective user is the one new files will belong to, so it is what owners are compared with.
PrivateFolder::PrivateFolder(QString path) : PrivateFolder(std::move(path), ::geteuid()) {}

PrivateFolder::~PrivateFolder() {
    if (fd_ >= 0) ::close(fd_);
}

QString PrivateFolder::filePath(const QString& name) const { return QDir(path_).filePath(name); }

// Calling it again once open does nothing. fd_ is set only after the checks pass, so a failed call
// can be repeated.
std::optional<QString> PrivateFolder::open() {
    if (fd_ >= 0) return std::nullopt;
    auto failure = [this](const QString& why) { return printable(path_) + ": " + why; };
    const QByteArray path = encodePath(path_);
    // The folders above it as the user's own settings make them; the folder
    // itself is made here, 0700 whatever the umask.
    const QString parent = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(parent)) return failure("the folder above it cannot be made");
    // An existing entry is no failure here; whether it is a fitting folder is judged once it is
    // open.
    if (::mkdir(path.constData(), kFolderMode) != 0 && errno != EEXIST) return failure(reasonOf(errno));
    Fd dir{::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (dir.fd < 0) {
        const int err = errno;
        // With O_DIRECTORY and O_NOFOLLOW together a link may fail with ENOTDIR as well as ELOOP,
        // so lstat is asked before ENOTDIR is taken to mean a plain file. err is saved first
        // because lstat can overwrite errno.
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return failure("is a symbolic link; refused, so that nothing is written where it leads");
        if (err == ENOTDIR) return failure("is not a folder");
        return failure(reasonOf(err));
    }
    struct stat st {};
    if (::fstat(dir.fd, &st) != 0) return failure(reasonOf(errno));
    if (st.st_uid != user_) return failure(QStringLiteral("belongs to another user (uid %1); refused").arg(st.st_uid));
    // Comes after the owner check, so another user's folder is never changed. One found at 0755 is
    // brought to 0700.
    if ((st.st_mode & 0777) != kFolderMode && ::fchmod(dir.fd, kFolderMode) != 0) return failure(reasonOf(errno));
    fd_ = std::exchange(dir.fd, -1);
    return std::nullopt;
}

// Works like replaceFileWhole, except that a link at the name is refused instead of followed and
// the new file does not take over the old one's permissions.
std::optional<QString> PrivateFolder::write(const QString& name, QByteArrayView bytes) {
    auto failure = [&](const QString& why) { return printable(filePath(name)) + ": " + why; };
    if (fd_ < 0) return failure("the folder is not open");
    const QByteArray base = encodePath(name);
    struct stat old {};
    // Looks at the entry itself, not where a link leads. With nothing at the name these checks are
    // passed over and the file is new.
    if (::fstatat(fd_, base.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(old.st_mode))
            return failure("is a symbolic link; refused, so that nothing is written where it leads");
        if (!S_ISREG(old.st_mode)) return failure("is " + kindOfNonRegular(old.st_mode) + ", not a regular file");
        if (old.st_uid != user_)
            return failure(QStringLiteral("belongs to another user (uid %1); refused").arg(old.st_uid));
    }
    QByteArray temp;
    Fd out;
    // A leftover with the same process number makes openat fail with EEXIST, and the next number
    // is tried, up to 100 names.
    for (int n = 0; n < 100 && out.fd < 0; ++n) {
        temp = "." + base + "." + QByteArray::number(::getpid()) + "-" + QByteArray::number(n) + ".part";
        out.fd = ::openat(fd_, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
        if (out.fd < 0 && errno != EEXIST) return failure(reasonOf(errno));
    }
    if (out.fd < 0) return failure("no name free for the new copy beside it");
    auto fail = [&](int err) -> std::optional<QString> {
        ::unlinkat(fd_, temp.constData(), 0);
        return failure(reasonOf(err));
    };
    // The umask may have taken bits away, never added any; this keeps it 0600 exactly.
    if (::fchmod(out.fd, kFileMode) != 0) return fail(errno);
    // Continues after a short write; the loop is skipped for empty input, which gives an empty
    // file.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(out.fd, bytes.data() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        done += n;
    }
    // Synced before the rename, so that the name never leads to data not yet on disk.
    if (::fsync(out.fd) != 0) return fail(errno);
    if (::close(std::exchange(out.fd, -1)) != 0) return fail(errno);
    // rename replaces whatever is at the name, a link too, and never follows one.
    if (::renameat(fd_, temp.constData(), fd_, base.constData()) != 0) return fail(errno);
    ::fsync(fd_);
    return std::nullopt;
}

// Unlike write and remove, the error does not name the file; the caller has to.
FileRead PrivateFolder::read(const QString& name, qint64 limit) {
    FileRead out;
    if (fd_ < 0) {
        out.error = QStringLiteral("the folder is not open");
        return out;
    }
    // O_NONBLOCK keeps a FIFO without a writer from holding the program before fstat can tell what
    // it is.
    Fd file{::openat(fd_, encodePath(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) {
        out.error = errno == ELOOP ? QStringLiteral("is a symbolic link; refused") : reasonOf(errno);
        return out;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        out.error = reasonOf(errno);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.error = "is " + kindOfNonRegular(st.st_mode) + ", not a regular file";
        return out;
    }
    if (st.st_uid != user_) {
        out.error = QStringLiteral("belongs to another user (uid %1); refused").arg(st.st_uid);
        return out;
    }
    return readOpenedFile(file.fd, st.st_size, limit);
}

// A file already gone counts as removed. A link is removed itself, not its target, and neither
// kind nor owner is checked.
std::optional<QString> PrivateFolder::remove(const QString& name) {
    if (fd_ < 0) return printable(filePath(name)) + ": the folder is not open";
    if (::unlinkat(fd_, encodePath(name).constData(), 0) != 0 && errno != ENOENT)
        return printable(filePath(name)) + ": " + reasonOf(errno);
    return std::nullopt;
}

// Anything at the name counts, even a link that leads nowhere, so true does not mean that read
// will accept it.
bool PrivateFolder::exists(const QString& name) const {
    struct stat st {};
    return fd_ >= 0 && ::fstatat(fd_, encodePath(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Looks for the cause after a failure, by making, syncing and removing a one-byte file. It returns
// a reason even when that works, so it cannot serve as a test for being writable.
QString PrivateFolder::whyNotWritable(const QString& name) {
    if (fd_ < 0) return QStringLiteral("the folder is not open");
    const QByteArray probe = "." + encodePath(name) + "." + QByteArray::number(::getpid()) + ".probe";
    const int fd = ::openat(fd_, probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0) return reasonOf(errno);
    // A file can be made: a write may still find the disk full.
    const char byte = 0;
    // The second call runs only if the first succeeded, so errno belongs to the one that failed;
    // it is saved before the cleanup can change it.
    const bool wrote = ::write(fd, &byte, 1) == 1 && ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    ::unlinkat(fd_, probe.constData(), 0);
    return wrote ? QStringLiteral("the lock file cannot be made") : reasonOf(err);
}

// An empty result can also mean that the folder could not be read.
std::vector<PrivateFolder::Entry> PrivateFolder::list(const QString& prefix, const QString& suffix) const {
    std::vector<Entry> out;
    if (fd_ < 0) return out;
    // closedir closes the descriptor it was given, so it gets a duplicate and fd_ stays open. The
    // two share one read position, hence the rewind: without it a second listing would start where
    // the last one ended.
    const int dupFd = ::dup(fd_);
    if (dupFd < 0) return out;
    DIR* dir = ::fdopendir(dupFd);
    if (!dir) {
        ::close(dupFd);
        return out;
    }
    ::rewinddir(dir);
    while (const dirent* e = ::readdir(dir)) {
        const QString name = decodePath(e->d_name);
        if (!name.startsWith(prefix) || !name.endsWith(suffix)) continue;
        struct stat st {};
        // An entry deleted since readdir returned it is skipped.
        if (::fstatat(fd_, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != user_) continue;
        // Whole milliseconds: 5 s and 250,000,000 ns give 5250.
        out.push_back({name, qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000});
    }
    ::closedir(dir);
    // Newest first; entries with the same time keep the order in which the folder gave them.
    std::stable_sort(out.begin(), out.end(),
                     [](const Entry& a, const Entry& b) { return a.modifiedMs > b.modifiedMs; });
    return out;
}

}  // namespace platform
