#pragma once
// A folder that only its user can read (Vudi's recovery copies): made 0700
// whatever the umask, its files 0600. Nothing in it is ever reached through
// a symbolic link, and nothing of another owner is trusted: the folder is
// held open and every file is reached from it (openat, O_NOFOLLOW); a
// symbolic link or a file of another owner at a name is refused, never
// written through or read.

#include <sys/types.h>

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

#include "platform/files/file_access.h"

namespace platform {

class PrivateFolder {
public:
    // `user`: whose files are trusted (the effective user; a test may name another).
    explicit PrivateFolder(QString path, uid_t user);
    explicit PrivateFolder(QString path);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Opens the folder, making it (and the folders above it) when missing.
    // A symbolic link or anything but a folder at its name, or a folder of
    // another owner, is refused; one of the user's own that others may read
    // is narrowed to 0700. Returns why not ("PATH: why"), or nothing.
    std::optional<QString> open();
    bool isOpen() const { return fd_ >= 0; }
    const QString& path() const { return path_; }
    QString filePath(const QString& name) const;

    // Replaces `name` whole (a new file, synced, renamed over it, the folder
    // synced), 0600. A symbolic link or a file of another owner at the name is
    // refused. Returns why not ("PATH/NAME: why"), or nothing.
    std::optional<QString> write(const QString& name, QByteArrayView bytes);
    // The file at `name` when it is a regular file of the user's.
    FileRead read(const QString& name, qint64 limit);
    // Removes `name` (a link is removed, not what it leads to). Missing is no error.
    std::optional<QString> remove(const QString& name);
    // Whether anything at all is at `name` (a dangling link too).
    bool exists(const QString& name) const;
    // Tries to make `name` as a new file and says why that fails: the cause
    // behind a lock that could not be taken.
    QString whyNotWritable(const QString& name);

    struct Entry {
        QString name;
        qint64 modifiedMs = 0;
    };
    // The user's regular files whose names start with `prefix` and end with
    // `suffix`, newest first; links and other owners' files are left out.
    std::vector<Entry> list(const QString& prefix, const QString& suffix) const;

private:
    QString path_;
    uid_t user_;
    int fd_ = -1;
};

}  // namespace platform
