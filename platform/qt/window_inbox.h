#pragma once
// From the line's side back to the window's: what the lamps, the frame
// number or an error message need. The line never waits for the window: it
// leaves the update here without taking a lock the window's thread could be
// holding (that thread may be stalled by the window system, or preempted on
// a busy machine), and the window's thread takes the updates at its own pace.

#include <QObject>
#include <atomic>
#include <functional>

#include "platform/loop/loop_channel.h"

class QSocketNotifier;

namespace platform {

class WindowInbox final : public QObject {
    Q_OBJECT
public:
    // An update posted over and over, made once: posting it allocates
    // nothing. While it waits to be delivered, posting it again adds
    // nothing; once its delivery has begun, it can be posted anew.
    class Standing {
    public:
        explicit Standing(std::function<void()> update) : update_(std::move(update)) {}

    private:
        friend class WindowInbox;
        std::function<void()> update_;
        Standing* next_ = nullptr;
        std::atomic<bool> queued_{false};
        bool owned_ = false;  // made by post(function), deleted once delivered
    };

    // Lives on the window's thread, as a child of the window: updates still
    // waiting when the window goes are dropped with it.
    WindowInbox(const LoopChannel& line, QObject* window);
    ~WindowInbox() override;

    // Runs `update` on the window's thread: at once when the line loop shares
    // that thread (a test stepping it), otherwise soon, from the window's
    // event loop. Callable from any thread.
    void post(std::function<void()> update);
    // The same for a standing update, which must outlive the inbox's use of it.
    void post(Standing& update);

private:
    void push(Standing* node);
    void deliver();

    const LoopChannel& line_;
    // Waiting updates, newest first: pushed without a lock, taken all at once.
    std::atomic<Standing*> waiting_{nullptr};
    // Written when an update arrives in an empty inbox; the window's event
    // loop watches it. A write is a system call, never a lock.
    int wakeFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace platform
