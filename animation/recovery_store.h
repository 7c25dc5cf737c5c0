#pragma once
// The frames kept for recovery, in the user's data folder: each running Vudi
// keeps its unsaved frames in a copy of its own, held by a lock file. A copy
// whose lock has no live owner was left by a Vudi that ended without saving
// (closed, a signal, a crash, a power cut) and is offered at the next start.
// Copies are animation files that also name the file they belong to.
//
// The folder holds unsaved work: it is made 0700 and each copy 0600 whatever
// the umask, nothing in it is written or read through a symbolic link, and
// a copy or a folder of another user is never trusted (in a shared or
// planted folder, such a copy could name any file of this user's as its own).

#include <sys/types.h>

#include <QDateTime>
#include <QLockFile>
#include <QString>
#include <memory>
#include <optional>

#include "animation/animation.h"
#include "animation/background_writer.h"
#include "platform/files/private_folder.h"

namespace animation {

class RecoveryStore {
public:
    // The folder is made when the first copy is kept. `user`: whose copies
    // are trusted (this process's effective user; a test may name another).
    explicit RecoveryStore(QString folder);
    RecoveryStore(QString folder, uid_t user);
    // This Vudi's copy stays, for the next start to offer, once every write
    // asked for is done; then its lock goes.
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

    // QStandardPaths::AppDataLocation of the running application.
    static QString defaultFolder();

    struct LeftBehind {
        QString copyPath;
        Animation animation;
        // The file the frames belonged to, as the copy says: only ever a
        // name to suggest for Save As, never written to without the user
        // choosing it. Empty: the frames were never saved.
        QString recordedFile;
        QDateTime keptAt;
    };
    // The newest copy left by a Vudi no longer running, locked for this one
    // until settled. Copies that cannot be read, links and copies of another
    // user are passed over and left alone.
    std::optional<LeftBehind> takeLeftBehind();
    // Restored: the frames are kept as this Vudi's own copy first, then the
    // one left behind goes. Returns an error as keep() does.
    std::optional<QString> adopt(const Animation& a, const QString& file);
    // Discarded: the copy left behind goes.
    void discardLeftBehind();
    // Not answered (the program ended during the question): left for the next start.
    void releaseLeftBehind();

    // Keeps the frames in this Vudi's copy, replaced whole (never half a
    // copy), on the writer's thread. Returns an error naming the file (the
    // copy's folder, or a write asked for earlier that failed), or nothing.
    std::optional<QString> keep(const Animation& a, const QString& file);
    // The same, done when it returns: before a copy left behind is deleted,
    // after a save failed, at the end.
    std::optional<QString> keepNow(const Animation& a, const QString& file);
    // Nothing unsaved: no copy (after any write asked for before).
    void remove();
    void removeNow();
    // Waits until every write and removal asked for is done.
    void settle() { writer_.finish(); }
    // This Vudi's copy, once one has been kept; empty before.
    const QString& copyPath() const { return copyPath_; }

private:
    std::optional<QString> claimOwnCopy();

    platform::PrivateFolder folder_;
    QString copyName_, copyPath_;
    std::unique_ptr<QLockFile> lock_;
    std::optional<LeftBehind> leftBehind_;
    QString leftBehindName_;
    std::unique_ptr<QLockFile> leftBehindLock_;
    BackgroundWriter writer_;
};

}  // namespace animation
