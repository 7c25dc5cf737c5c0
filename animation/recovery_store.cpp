#include "animation/recovery_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "animation/animation_file.h"

namespace animation {
namespace {

constexpr char kCopyPattern[] = "recovery-*.vudi";

std::unique_ptr<QLockFile> lockFor(const QString& copy) {
    auto lock = std::make_unique<QLockFile>(copy + ".lock");
    // A lock is stale only when its owner is gone: by default Qt also takes
    // over any lock older than 30 s, which would let a second Vudi claim the
    // copy of one that has simply been running for a while.
    lock->setStaleLockTime(0);
    return lock;
}

}  // namespace

RecoveryStore::RecoveryStore(QString folder) : folder_(std::move(folder)) {}

RecoveryStore::~RecoveryStore() {
    writer_.finish();
    if (leftBehindLock_) leftBehindLock_->unlock();
    if (lock_) lock_->unlock();
}

QString RecoveryStore::defaultFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

std::optional<QString> RecoveryStore::claimOwnCopy() {
    if (lock_) return std::nullopt;
    if (!QDir().mkpath(folder_)) return folder_ + ": the folder cannot be made";
    // A name no other copy has: after a power cut a new Vudi may well get the
    // process number of the one whose copy is still waiting.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (int n = 0; n < 1000; ++n) {
        const QString copy = QDir(folder_).filePath(QString("recovery-%1-%2.vudi").arg(pid).arg(n));
        if (QFileInfo::exists(copy)) continue;
        auto lock = lockFor(copy);
        if (!lock->tryLock(0)) {
            if (lock->error() == QLockFile::PermissionError) return folder_ + ": no permission to write";
            continue;
        }
        if (QFileInfo::exists(copy)) {  // made between the look and the lock
            lock->unlock();
            continue;
        }
        copyPath_ = copy;
        lock_ = std::move(lock);
        return std::nullopt;
    }
    return folder_ + ": no free name for a recovery copy";
}

std::optional<RecoveryStore::LeftBehind> RecoveryStore::takeLeftBehind() {
    QDir dir(folder_);
    const QFileInfoList copies = dir.entryInfoList({kCopyPattern}, QDir::Files, QDir::Time);
    for (const QFileInfo& info : copies) {
        const QString copy = info.absoluteFilePath();
        if (copy == copyPath_) continue;
        auto lock = lockFor(copy);
        if (!lock->tryLock(0)) continue;  // its Vudi is still running
        const ReadOutcome read = readAnimationFile(copy);
        if (!read.animation) {
            lock->unlock();
            continue;
        }
        leftBehind_ = LeftBehind{copy, *read.animation, read.recordedFile, info.lastModified()};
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
    if (leftBehind_) QFile::remove(leftBehind_->copyPath);
    releaseLeftBehind();
}

void RecoveryStore::releaseLeftBehind() {
    if (leftBehindLock_) leftBehindLock_->unlock();
    leftBehindLock_.reset();
    leftBehind_.reset();
}

std::optional<QString> RecoveryStore::keep(const Animation& a, const QString& file) {
    if (auto error = claimOwnCopy()) return error;
    writer_.write(copyPath_, animationToJson(a, file));
    return writer_.takeError();
}

std::optional<QString> RecoveryStore::keepNow(const Animation& a, const QString& file) {
    if (auto error = claimOwnCopy()) return error;
    writer_.takeError();  // an earlier failure is overtaken by this write
    writer_.write(copyPath_, animationToJson(a, file));
    writer_.finish();
    return writer_.takeError();
}

void RecoveryStore::remove() {
    if (!copyPath_.isEmpty()) writer_.remove(copyPath_);
}

void RecoveryStore::removeNow() {
    remove();
    writer_.finish();
}

}  // namespace animation
