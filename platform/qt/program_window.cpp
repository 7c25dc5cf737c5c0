#include "platform/qt/program_window.h"

#include <QCloseEvent>

namespace platform {

ProgramWindow::ProgramWindow(LoopSite site)
    : ownLoop_(site.loop_ ? nullptr : std::make_unique<SameThreadLoop>(*site.pump_)),
      loop_(site.loop_ ? *site.loop_ : *ownLoop_),
      windowPump_(*site.pump_),
      inbox_(new WindowInbox(loop_, this)) {}

ProgramWindow::~ProgramWindow() = default;

void ProgramWindow::quit() {
    if (finished_.exchange(true)) return;
    // The line's side sees finished() from now on and starts no further
    // transfer; the one in progress ends in the drain that runs this.
    loop_.call([this] { end(); });
    endWindow();
}

std::string ProgramWindow::portLost(const PortError& error) {
    portLost_ = true;
    return onPortLost(error);
}

void ProgramWindow::closeEvent(QCloseEvent* event) {
    quit();
    event->accept();
}

}  // namespace platform
