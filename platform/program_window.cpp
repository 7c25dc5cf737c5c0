/*
 * Closing goes through quit(), which sets its flag first so end() runs once.
 */
#include "platform/program_window.h"

#include <QCloseEvent>

namespace platform {

void ProgramWindow::quit() {
    if (finished_) return;
    finished_ = true;
    end();
}

void ProgramWindow::closeEvent(QCloseEvent* event) {
    quit();
    event->accept();
}

}  // namespace platform
