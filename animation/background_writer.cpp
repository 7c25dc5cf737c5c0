/*
 * A single worker thread carries out file requests handed over through one waiting slot, so
 * callers wait for the disk only in finish() and the destructor. submit() fills the slot and wakes
 * run(), which empties it, performs the action and reports back through done_. The mutex guards
 * the slot, the two flags and the last error.
 */
#include "animation/background_writer.h"

#include <QFile>

#include "animation/animation_file.h"
#include "platform/time/realtime.h"

namespace animation {

BackgroundWriter::BackgroundWriter()
    : BackgroundWriter([](const QString& path, const std::optional<QByteArray>& bytes) -> std::optional<QString> {
          if (bytes) return writeFileAtomically(path, *bytes);
          if (QFile::exists(path) && !QFile::remove(path)) return path + ": cannot be removed";
          return std::nullopt;
      }) {}

// The thread starts running inside this initializer, so thread_ must stay the last member
// declared: run() uses all the others at once.
BackgroundWriter::BackgroundWriter(Action action) : action_(std::move(action)), thread_([this] { run(); }) {}

BackgroundWriter::~BackgroundWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void BackgroundWriter::submit(Request r) {
    {
        std::lock_guard lock(mutex_);
        waiting_ = std::move(r);
    }
    wake_.notify_one();
}

void BackgroundWriter::write(const QString& path, const QByteArray& bytes) { submit({path, bytes}); }

void BackgroundWriter::remove(const QString& path) { submit({path, std::nullopt}); }

void BackgroundWriter::finish() {
    std::unique_lock lock(mutex_);
    // Both are tested because run() empties waiting_ before the action starts; working_ covers the
    // time until it ends.
    done_.wait(lock, [this] { return !waiting_ && !working_; });
}

std::optional<QString> BackgroundWriter::takeError() {
    std::lock_guard lock(mutex_);
    return std::exchange(error_, std::nullopt);
}

void BackgroundWriter::run() {
    // A quit signal is the window's to take: it writes the last copy itself.
    platform::blockQuitSignalsOnThisThread();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return waiting_ || stopping_; });
        if (!waiting_) return;  // stopping, with nothing left to do
        Request r = std::move(*waiting_);
        waiting_.reset();
        working_ = true;
        // Unlocked during the action, so a slow disk does not block submit() or takeError().
        lock.unlock();
        const std::optional<QString> error = action_(r.path, r.bytes);
        lock.lock();
        working_ = false;
        // A later success leaves an earlier failure in place; a later failure replaces it.
        if (error) error_ = error;
        done_.notify_all();
    }
}

}  // namespace animation
