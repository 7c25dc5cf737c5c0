#include "platform/loop/line_thread.h"

#include <pthread.h>

#include <chrono>
#include <cstdint>

namespace platform {

LineThread::LineThread(Clock& clock) : clock_(clock) {}

LineThread::~LineThread() {
    stop();
    join();
}

void LineThread::handOver(ContentKind kind, std::function<void()> install) { queue({std::move(install), kind}); }

void LineThread::post(std::function<void()> command) { queue({std::move(command), std::nullopt}); }

void LineThread::queue(Command command) {
    // A content replaced before the line took it goes here, and is freed on
    // this thread once the lock is let go: what it holds (a long text's
    // columns, a copy of the frames) may take a while to free.
    Command replaced;
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Running) {
            if (command.content) {
                // The newer content goes last, where it was handed over: it
                // runs after every command posted before it, as it would
                // have had the line taken the older one in between.
                for (auto it = commands_.begin(); it != commands_.end(); ++it)
                    if (it->content == command.content) {
                        replaced = std::move(*it);
                        commands_.erase(it);
                        break;
                    }
            }
            commands_.push_back(std::move(command));
            wake_.notify_one();
            return;
        }
    }
    command.run();
}

void LineThread::call(std::function<void()> command) {
    if (onLineThread()) {
        command();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    post([&] {
        command();
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

void LineThread::hold() {
    post([this] { ++holds_; });
}

void LineThread::release() {
    post([this] {
        if (holds_ > 0) --holds_;
    });
}

void LineThread::start(std::function<void()> turn, std::function<bool()> finished) {
    std::lock_guard lock(mutex_);
    if (state_ != State::NotStarted) return;
    turn_ = std::move(turn);
    finished_ = std::move(finished);
    state_ = State::Running;
    thread_ = std::thread([this] { run(); });
}

void LineThread::stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
}

void LineThread::join() {
    if (onLineThread()) return;
    // Taken out under the lock that start() sets it under; a later join()
    // (the destructor's) finds nothing left to wait for.
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        thread.swap(thread_);
    }
    if (thread.joinable()) thread.join();
}

bool LineThread::running() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Running;
}

std::size_t LineThread::waiting() const {
    std::lock_guard lock(mutex_);
    return commands_.size();
}

RealtimeOutcome LineThread::realtime() const {
    std::lock_guard lock(mutex_);
    return realtime_;
}

bool LineThread::ending() const { return stopping_ || finished_(); }

void LineThread::run() {
    lineThreadId_ = std::this_thread::get_id();
    pthread_setname_np(pthread_self(), "line");
    blockQuitSignalsOnThisThread();
    const RealtimeOutcome granted = makeThreadRealtime();
    {
        std::lock_guard lock(mutex_);
        realtime_ = granted;
    }
    while (!ending()) turn_();
    // The commands the window posted last still run here, on the line's side
    // (the close among them); a command posted after this runs on the
    // poster's thread. Contents not taken are dropped unseen.
    while (true) {
        std::vector<Command> batch;
        {
            std::lock_guard lock(mutex_);
            if (commands_.empty()) {
                state_ = State::Ended;
                return;
            }
            batch.swap(commands_);
        }
        for (Command& command : batch)
            if (!command.content) command.run();
    }
}

bool LineThread::runCommands(bool waitForLock) {
    // Once per transfer: nothing handed over is the common case, and costs
    // no more than a look under the lock.
    std::vector<Command> batch;
    {
        std::unique_lock lock(mutex_, std::defer_lock);
        if (waitForLock)
            lock.lock();
        else if (!lock.try_lock())
            return false;
        if (commands_.empty()) return false;
        batch.swap(commands_);
    }
    for (Command& command : batch) command.run();
    return !batch.empty();
}

void LineThread::Pump::processEvents() {
    line_.runCommands(false);
    line_.timers_.fireDue(line_.clock_.now());
    stayWhileHeld();
}

void LineThread::Pump::waitForEvents() {
    waitOnce();
    stayWhileHeld();
}

std::unique_ptr<Timer> LineThread::Pump::createTimer(std::function<void()> onTick) {
    return line_.timers_.create(std::move(onTick));
}

void LineThread::Pump::waitOnce() {
    {
        std::unique_lock lock(line_.mutex_);
        const Nanos due = line_.timers_.nextDue();
        auto ready = [this] { return !line_.commands_.empty() || line_.stopping_; };
        if (due == INT64_MAX) {
            line_.wake_.wait(lock, ready);
        } else {
            const Nanos left = due - line_.clock_.now();
            if (left > 0) line_.wake_.wait_for(lock, std::chrono::nanoseconds(left), ready);
        }
    }
    line_.runCommands(true);
    line_.timers_.fireDue(line_.clock_.now());
}

void LineThread::Pump::stayWhileHeld() {
    // The window closing while held ends the hold too: the program has finished.
    while (line_.holds_ > 0 && !line_.ending()) waitOnce();
}

}  // namespace platform
