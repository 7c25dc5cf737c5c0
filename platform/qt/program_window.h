#pragma once
// A program's main window as the loop runs it. Closing the window, a quit
// signal and the shell's quit all end the program the same way, once: a
// second end (the close after a quit signal, say) finds the port already
// closed and does nothing.
//
// The window lives on the window's thread; its line loop (the scan, the
// output loop: step(), busy(), end(), onPortLost()) on the line's side of its
// LoopChannel. Everything the next transfer reads belongs to the line's side,
// and each program keeps it in one member of its own, apart from what the
// window's side owns: the window hands changes over with onLine() and is
// handed back what it shows with onWindow(). Whether the port is lost is
// asked here, the same in every program (hasLostPort()).

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/loop/loop_channel.h"
#include "platform/loop/program_loop.h"
#include "platform/qt/window_inbox.h"

class QCloseEvent;

namespace platform {

// Where a program's line loop runs: on the other side of a LoopChannel (a
// line thread), beside the window's own event pump; or on the window's own
// thread, stepped by the caller on one event pump for both (the tests on the
// virtual clock, the single-threaded benchmarks).
class LoopSite {
public:
    LoopSite(LoopChannel& line, EventPump& windowPump) : loop_(&line), pump_(&windowPump) {}
    LoopSite(EventPump& pump) : pump_(&pump) {}

private:
    friend class ProgramWindow;
    LoopChannel* loop_ = nullptr;
    EventPump* pump_ = nullptr;
};

class ProgramWindow : public QWidget, public LoopProgram {
    Q_OBJECT
public:
    explicit ProgramWindow(LoopSite site);
    ~ProgramWindow() override;

    bool finished() const final { return finished_; }
    // Ends the program from the window's side: returns once the line's side
    // has stopped and the port is closed.
    void quit() final;
    // The loop met a PortError under a step: the port is lost from now on,
    // then the program's part (onPortLost()).
    std::string portLost(const PortError& error) final;
    // The port failed for good under a step; set on the line's side before
    // anything else of the loss happens there, readable from either side.
    bool hasLostPort() const { return portLost_.load(); }

    LoopChannel& line() { return loop_; }
    // The window's own pump: timers of the window's side (a recovery copy,
    // a followed file's poll). The line's timers come from line().pump().
    EventPump& windowPump() { return windowPump_; }
    WindowInbox& inbox() { return *inbox_; }

protected:
    // On the line's side: stops the scan or output loop and the timers, and
    // lets go of the port.
    virtual void end() = 0;
    // On the window's side, once the line's side has ended: what belongs to
    // the window stops too (its timers, a thread of its own).
    virtual void endWindow() {}
    // On the line's side, once the port is lost (the scan or output loop has
    // stopped itself): what the program turns off, and what the user is told
    // (lostPortMessage).
    virtual std::string onPortLost(const PortError& error) = 0;
    void closeEvent(QCloseEvent* event) override;

    // Window's side to line's side, taken at the end of the transfer in
    // progress. Something to show is handed over as a content: built here
    // (a text's columns, a copy of the frames) and only put in place there,
    // a newer one replacing one not yet taken. Every other command (a toggle)
    // goes with onLine() and runs, in order with the contents.
    void handOver(ContentKind kind, std::function<void()> install) { loop_.handOver(kind, std::move(install)); }
    void onLine(std::function<void()> command) { loop_.post(std::move(command)); }
    // Line's side to window's side, at the window's pace.
    void onWindow(std::function<void()> update) { inbox_->post(std::move(update)); }
    // Line's side: lets the window's side free what the line no longer reads
    // (the content a new one replaced): freeing a long text's columns takes
    // longer than a transfer.
    template <class T>
    void freeOnWindow(T garbage) {
        if (loop_.sharesWindowThread()) return;
        onWindow([held = std::make_shared<T>(std::move(garbage))] {});
    }

private:
    std::unique_ptr<SameThreadLoop> ownLoop_;
    LoopChannel& loop_;
    EventPump& windowPump_;
    WindowInbox* inbox_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> portLost_{false};
};

}  // namespace platform
