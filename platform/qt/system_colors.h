#pragma once
#include <QColor>

namespace platform {

// The window toolkit's system colours, by their classic index: 4 = menu bar,
// 9 = title-bar text; others fall back to the window colour.
QColor systemColor(int index);

}  // namespace platform
