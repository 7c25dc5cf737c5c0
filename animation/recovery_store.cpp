#include "animation/recovery_store.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "animation/animation_file.h"

namespace animation {
namespace {

constexpr char kCopyPrefix[] = "recovery-";
constexpr char kCopySuffix[] = ".vudi";

std::unique_ptr<QLockFile> lockFor(const QString& copy) {
    auto lock = std::make_unique<QLockFile>(copy + ".lock");
    // A lock is stale only when its owner is gone: by default Qt also takes
    // over any lock older than 30 s, which would let a second Vudi claim the
    // copy of one that has simply been running for a while.
    lock->setStaleLockTime(0);
    return lock;
}

}  // namespace

RecoveryStore::RecoveryStore(QString folder) : RecoveryStore(std::move(folder), ::geteuid()) {}

RecoveryStore::RecoveryStore(QString folder, uid_t user)
    : folder_(std::move(folder), user),
      // The writer's thread reaches the copy only through the folder held open.
      writer_([this](const QString& name, const std::optional<QByteArray>& bytes) {
          return bytes ? folder_.write(name, *bytes) : folder_.remove(name);
      }) {}

RecoveryStore::~RecoveryStore() {
    writer_.finish();
    if (leftBehindLock_) leftBehindLock_->unlock();
    if (lock_) lock_->unlock();
}

QString RecoveryStore::defaultFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

std::optional<QString> RecoveryStore::claimOwnCopy() {
    if (lock_) return std::nullopt;
    if (auto error = folder_.open()) return error;
    // A name no other copy has: after a power cut a new Vudi may well get the
    // process number of the one whose copy is still waiting. Anything at a
    // name (a link too) makes it taken.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (int n = 0; n < 1000; ++n) {
        const QString name = QString("%1%2-%3%4").arg(kCopyPrefix, pid).arg(n).arg(kCopySuffix);
        if (folder_.exists(name)) continue;
        auto lock = lockFor(folder_.filePath(name));
        if (!lock->tryLock(0)) {
            if (lock->error() == QLockFile::PermissionError) return folder_.path() + ": no permission to write";
            // The lock file itself could not be made: say why (a full disk
            // is not "no free name").
            if (lock->error() == QLockFile::UnknownError) return folder_.path() + ": " + folder_.whyNotWritable(name);
            continue;
        }
        if (folder_.exists(name)) {  // made between the look and the lock
            lock->unlock();
            continue;
        }
        copyName_ = name;
        copyPath_ = folder_.filePath(name);
        lock_ = std::move(lock);
        return std::nullopt;
    }
    return folder_.path() + ": no free name for a recovery copy";
}

std::optional<RecoveryStore::LeftBehind> RecoveryStore::takeLeftBehind() {
    if (folder_.open()) return std::nullopt;  // refused or missing: nothing to offer
    // The user's own regular files only: no link, nobody else's copy.
    for (const platform::PrivateFolder::Entry& entry : folder_.list(kCopyPrefix, kCopySuffix)) {
        if (entry.name == copyName_) continue;
        const QString copy = folder_.filePath(entry.name);
        auto lock = lockFor(copy);
        if (!lock->tryLock(0)) continue;  // its Vudi is still running
        const platform::FileRead file = folder_.read(entry.name, kLargestFileBytes);
        const ReadOutcome read = file.bytes ? animationFromJson(*file.bytes) : ReadOutcome{};
        if (!read.animation) {
            lock->unlock();
            continue;
        }
        leftBehind_ =
            LeftBehind{copy, *read.animation, read.recordedFile, QDateTime::fromMSecsSinceEpoch(entry.modifiedMs)};
        leftBehindName_ = entry.name;
        leftBehindLock_ = std::move(lock);
        return leftBehind_;
    }
    return std::nullopt;
}

std::optional<QString> RecoveryStore::adopt(const Animation& a, const QString& file) {
    if (auto error = keepNow(a, file)) {
        // The copy left behind is then the only one: it stays for next time.
        releaseLeftBehind();
        return error;
    }
    discardLeftBehind();
    return std::nullopt;
}

void RecoveryStore::discardLeftBehind() {
    if (leftBehind_) folder_.remove(leftBehindName_);
    releaseLeftBehind();
}

void RecoveryStore::releaseLeftBehind() {
    if (leftBehindLock_) leftBehindLock_->unlock();
    leftBehindLock_.reset();
    leftBehind_.reset();
}

std::optional<QString> RecoveryStore::keep(const Animation& a, const QString& file) {
    if (auto error = claimOwnCopy()) return error;
    writer_.write(copyName_, animationToJson(a, file));
    return writer_.takeError();
}

std::optional<QString> RecoveryStore::keepNow(const Animation& a, const QString& file) {
    if (auto error = claimOwnCopy()) return error;
    writer_.takeError();  // an earlier failure is overtaken by this write
    writer_.write(copyName_, animationToJson(a, file));
    writer_.finish();
    return writer_.takeError();
}

void RecoveryStore::remove() {
    if (!copyName_.isEmpty()) writer_.remove(copyName_);
}

void RecoveryStore::removeNow() {
    remove();
    writer_.finish();
}

}  // namespace animation
