#pragma once
#include <functional>

namespace app {

// SIGINT, SIGTERM, SIGHUP (the terminal closed, the session ended) and
// SIGQUIT end a program the way closing its window does: the handler only
// writes to a pipe, and `onQuit` runs on the UI thread from the event loop,
// where the port can be closed, its exclusive use given up, the trace
// finished and Vudi's recovery copy written. The handler does not restart
// the call it interrupts, so a signal also ends a wait that would never
// return by itself. A SIGHUP that was ignored at start (nohup) stays ignored.
void installQuitSignals(std::function<void()> onQuit);
// (The program's own threads block these signals, platform/time/realtime.h.)

}  // namespace app
