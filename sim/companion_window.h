#pragma once
// A simulated device's window beside the window of the program that drives
// it: titled after the program ("Lumatick — simulated panel"), placed beside
// the program's window, never over it, once that window has its place on
// the screen, and brought back after a close from the program's window (a
// right-click there, or the shortcut) without changing how it is laid out.

#include <QKeySequence>

class QWidget;

namespace sim {

// Brings a closed device window back, in the program's window.
inline QKeySequence showDeviceWindowKeys() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H); }

// The device window's own title names what it shows ("simulated panel");
// it becomes the second half of the title. The device window must not
// outlive the application.
void showBeside(QWidget& deviceWindow, QWidget& programWindow);

}  // namespace sim
