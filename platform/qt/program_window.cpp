#include "platform/qt/program_window.h"

#include <QCloseEvent>

namespace platform {

ProgramWindow::ProgramWindow(LoopSite site)
    : ownLoop_(site.line_ ? nullptr : std::make_unique<SameThreadLoop>(*site.pump_)),
      line_(site.line_ ? *site.line_ : *ownLoop_),
      windowPump_(*site.pump_),
      inbox_(new WindowInbox(line_, this)) {}

ProgramWindow::~ProgramWindow() = default;

void ProgramWindow::quit() {
    if (finished_.exchange(true)) return;
    // The line's side sees finished() from now on and starts no further
    // transfer; the one in progress ends in the drain that runs this.
    line_.call([this] { end(); });
    endWindow();
}

void ProgramWindow::closeEvent(QCloseEvent* event) {
    quit();
    event->accept();
}

}  // namespace platform
