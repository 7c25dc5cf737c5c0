#pragma once
#include <QString>

namespace app {

// A failure shown to the user: one line on stderr and, when a screen is
// there, a dialog with the same text naming the device and the reason.
void reportError(const QString& program, const QString& message);

}  // namespace app
