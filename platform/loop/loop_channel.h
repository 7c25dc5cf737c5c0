#pragma once
// The hand-over between a program's window and its line loop (the scan, the
// output loop). The line loop owns the port and everything the next transfer
// reads; the window hands it commands, which take effect where the loop's
// drain takes them: at the end of the transfer in progress, or at once when
// the line is idle. The line never waits for the window.
//
// Two ways to run it, with the same program code: a line thread of its own
// (the programs: the window system can stall the window's thread for tens of
// milliseconds, and the line must not stall with it), or on the window's own
// thread, stepped by the test's pump on the virtual clock, where every
// hand-over happens at once, in the drain, as a single-threaded program's
// handlers do.

#include <cstdint>
#include <functional>

#include "platform/loop/event_pump.h"

namespace platform {

// What a window hands its line to show. Of each kind at most one waits for
// the line: a newer one replaces it, so a feed faster than the panel (a pipe
// pouring lines, a file renamed over a thousand times a second) costs the
// line one content, never a backlog.
enum class ContentKind : std::uint8_t {
    Shown,  // what the line sends: Lumatick's text or symbol, Vudi's frames, Tapstep's position
    Pace,   // how fast it moves on: Vudi's frame period
};

class LoopChannel {
public:
    virtual ~LoopChannel() = default;

    // The pump the line loop's drain runs once per transfer. Timers whose
    // ticks change what the line sends (the scroll step, the frame step) are
    // made from it, so that they tick on the line's side, on its clock.
    virtual EventPump& pump() = 0;

    // Hands the line a content: `install` runs on the line's side, after the
    // transfer in progress, unless a newer content of the same kind comes
    // first and replaces it (then it is dropped, on the caller's thread).
    // Everything costly (a text's columns) is built by the caller beforehand:
    // `install` only puts it in place, so the line never waits for a build.
    // This is the one way to hand the line something to show.
    virtual void handOver(ContentKind kind, std::function<void()> install) = 0;
    // Runs `command` on the line's side, after the transfer in progress:
    // every one runs, in the order posted (with the contents), so it is for
    // what is not a content: a toggle, a hold.
    virtual void post(std::function<void()> command) = 0;
    // The same, and returns once it has run (closing the window: the port
    // is closed when this returns).
    virtual void call(std::function<void()> command) = 0;

    // From the end of the transfer in progress until release(), no transfer
    // starts; commands are still taken and timers still tick. A modal dialog
    // that asks for input holds the line while it is open. Ordered with the
    // commands: a command posted before release() runs before the next
    // transfer. Holds add up: the line goes on once each has been released.
    virtual void hold() = 0;
    virtual void release() = 0;

    // The line loop runs on the window's thread (stepped by a test).
    virtual bool sharesWindowThread() const = 0;
};

// The line loop on the window's own thread, stepped by the test's pump on the
// virtual clock: hand-overs run at once, inside the drain that handles the
// window's event, as in a single-threaded program. A dialog holds the line
// by being modal: nothing else runs while it is open.
class SameThreadLoop final : public LoopChannel {
public:
    explicit SameThreadLoop(EventPump& pump) : pump_(pump) {}
    EventPump& pump() override { return pump_; }
    void handOver(ContentKind, std::function<void()> install) override { install(); }
    void post(std::function<void()> command) override { command(); }
    void call(std::function<void()> command) override { command(); }
    void hold() override {}
    void release() override {}
    bool sharesWindowThread() const override { return true; }

private:
    EventPump& pump_;
};

}  // namespace platform
