#pragma once
// The line loop on a thread of its own: the programs' way of running it. The
// thread owns the port from start() on; the window's thread hands it
// commands (post, call, hold), and it takes them in its drain, once per
// transfer, as the single-threaded loop took the window's events there. It
// asks for minimal timer slack and real-time scheduling, so that its waits
// for the wire end on time on a busy machine.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/loop/loop_channel.h"
#include "platform/loop/timer_list.h"
#include "platform/time/inheriting_mutex.h"
#include "platform/time/realtime.h"

namespace platform {

class LineThread final : public LoopChannel {
public:
    // `clock` is the real clock the port waits on; the line's timers tick on it.
    explicit LineThread(Clock& clock);
    // Stops the thread (after the turn in progress) and waits for it.
    ~LineThread() override;
    LineThread(const LineThread&) = delete;
    LineThread& operator=(const LineThread&) = delete;

    EventPump& pump() override { return pump_; }
    // Before start() and after the thread has ended, a command runs at once
    // on the caller's thread: the line is nobody else's then.
    void handOver(ContentKind kind, std::function<void()> install) override;
    void post(std::function<void()> command) override;
    void call(std::function<void()> command) override;
    void hold() override;
    void release() override;
    bool sharesWindowThread() const override { return false; }

    // Runs `turn` (one step of the line loop, or a wait for commands) on the
    // thread until `finished` says so or stop() is called. Both run on the
    // line thread only.
    void start(std::function<void()> turn, std::function<bool()> finished);
    // Ends the loop after the turn in progress; the commands still queued
    // run first, but contents not yet taken are dropped: nothing would show
    // them, and an end must not wait for them.
    void stop();
    // Waits for the thread to end.
    void join();
    bool running() const;
    // Commands and contents waiting for the line (at most one content of
    // each kind).
    std::size_t waiting() const;

    // What the system granted the thread (known once it has started).
    RealtimeOutcome realtime() const;

private:
    // The line's side of the event pump: commands from the window, the
    // line's timers, and holding while a dialog is open.
    class Pump final : public EventPump {
    public:
        explicit Pump(LineThread& line) : line_(line) {}
        void processEvents() override;
        void waitForEvents() override;
        std::unique_ptr<Timer> createTimer(std::function<void()> onTick) override;
        Clock& clock() override { return line_.clock_; }

    private:
        void waitOnce();
        void stayWhileHeld();
        LineThread& line_;
    };

    enum class State { NotStarted, Running, Ended };
    struct Command {
        std::function<void()> run;
        std::optional<ContentKind> content;  // a content, which a newer one of its kind replaces
    };
    void run();
    bool onLineThread() const { return std::this_thread::get_id() == lineThreadId_.load(); }
    // Runs the commands queued so far; false when there were none. Between
    // transfers it does not wait for the lock: a window posting at that very
    // moment has its command taken at the next transfer's drain.
    bool runCommands(bool waitForLock);
    void queue(Command command);
    bool ending() const;

    Clock& clock_;
    Pump pump_{*this};
    TimerList timers_{clock_};  // line thread only (and before start)
    int holds_ = 0;             // line thread only: holds not yet released

    // The window's thread holds it for a push; should that thread be
    // preempted meanwhile, the line thread waiting for it lends it its
    // priority.
    mutable InheritingMutex mutex_;
    std::condition_variable_any wake_;
    std::vector<Command> commands_;
    State state_ = State::NotStarted;
    RealtimeOutcome realtime_;

    std::atomic<bool> stopping_{false};
    // Known from the thread's first instruction on, before `thread_` itself is.
    std::atomic<std::thread::id> lineThreadId_{};
    std::function<void()> turn_;
    std::function<bool()> finished_;
    std::thread thread_;
};

}  // namespace platform
