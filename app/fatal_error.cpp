#include "app/fatal_error.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace app {
void reportError(const QString& program, const QString& message) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(message));
    std::fflush(stderr);
    // Headless runs (offscreen tests, CI) have nobody to press OK.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) &&
        QGuiApplication::platformName() != QLatin1String("offscreen"))
        QMessageBox::critical(nullptr, program, message);
}

}  // namespace app
