/*
 * Looks colours up in the application's palettes afresh at each call, so a later palette change
 * shows in the next answer.
 */
#include "platform/qt/system_colors.h"

#include <QApplication>
#include <QPalette>

namespace platform {

QColor systemColor(int index) {
    switch (index) {
        case 4: return QApplication::palette("QMenuBar").color(QPalette::Window);
        case 9: return QApplication::palette().color(QPalette::HighlightedText);
        default: return QApplication::palette().color(QPalette::Window);
    }
}

}  // namespace platform
