#pragma once
#include <functional>

namespace app {

// SIGINT and SIGTERM end a program the way closing its window does: the
// handler only writes to a pipe, and `onQuit` runs on the UI thread from the
// event loop, where the port can be closed and the trace finished.
void installQuitSignals(std::function<void()> onQuit);

}  // namespace app
