#pragma once
// The window toolkit ends a program that finds no display with an abort and a
// paragraph about reinstalling it. While a DisplayGuard lives (around the
// construction of the application object), that ending becomes one line on
// stderr, "lumatick: cannot open display ':0'", or the program's hint when no
// display is named at all ("no display: set DISPLAY or use --export"), and
// status 1. The toolkit's other messages meanwhile are held back and passed
// on once the guard goes, so that a failure prints nothing but the one line.

#include <QString>

namespace app {

class DisplayGuard {
public:
    DisplayGuard(const QString& program, const QString& noDisplayHint);
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;
};

// The line said when the display cannot be opened, from the environment the
// toolkit reads (DISPLAY, WAYLAND_DISPLAY).
QString noDisplayMessage(const QString& noDisplayHint);

}  // namespace app
