#pragma once
// A program's main window as the loop runs it. Closing the window, a quit
// signal and the shell's quit all end the program the same way, once: a
// second end (the close after a quit signal, say) finds the port already
// closed and does nothing.

#include <QWidget>

#include "platform/program_loop.h"

class QCloseEvent;

namespace platform {

class ProgramWindow : public QWidget, public LoopProgram {
    Q_OBJECT
public:
    using QWidget::QWidget;

    bool finished() const final { return finished_; }
    void quit() final;

protected:
    // Stops the scan or output loop and the timers, and lets go of the port.
    virtual void end() = 0;
    void closeEvent(QCloseEvent* event) override;

private:
    bool finished_ = false;
};

}  // namespace platform
