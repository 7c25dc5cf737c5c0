#include "platform/twips.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace platform {

Twips Twips::forScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return Twips(dpi > 0 ? dpi : 96.0);
}

int Twips::px(int twips) const { return static_cast<int>(std::lround(twips * dpi_ / 1440.0)); }

QRect Twips::rect(int left, int top, int width, int height) const {
    // Edges are converted, not sizes, so neighbouring controls meet exactly.
    int l = px(left), t = px(top);
    return QRect(l, t, px(left + width) - l, px(top + height) - t);
}

void Twips::setClientSize(QWidget& window, int width, int height) const { window.resize(px(width), px(height)); }

void Twips::placeClientAt(QWidget& window, int left, int top) const {
    // setGeometry places the client area; move() would place the frame.
    window.setGeometry(px(left), px(top), window.width(), window.height());
}

void Twips::setOuterWidth(QWidget& window, int width) const {
    // The frame is known only once the window manager has decorated the
    // window; before that the frame adds nothing.
    int frame = window.frameGeometry().width() - window.geometry().width();
    window.resize(std::max(1, px(width) - std::max(0, frame)), window.height());
}

}  // namespace platform
