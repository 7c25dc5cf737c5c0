#include "platform/qt/twips.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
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

namespace {

// Watches a window for the moments its frame may have become known: it is
// shown, exposed (mapped inside the frame), moved, resized or activated.
class OuterWidthKeeper final : public QObject {
public:
    OuterWidthKeeper(QWidget& window, int widthPx) : QObject(&window), window_(window), widthPx_(widthPx) {
        window.installEventFilter(this);
        watchNativeWindow();
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show: watchNativeWindow(); [[fallthrough]];
            case QEvent::Expose:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowActivate: apply(); break;
            default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watchNativeWindow() {
        // Exposure reaches the native window only, not the widget.
        QWindow* native = window_.windowHandle();
        if (native && native != watched_) {
            native->installEventFilter(this);
            watched_ = native;
        }
    }
    void apply() {
        // Before a window manager has decorated the window the frame adds nothing.
        const int frame = std::max(0, window_.frameGeometry().width() - window_.geometry().width());
        if (frame == appliedFrame_) return;
        appliedFrame_ = frame;
        window_.resize(std::max(1, widthPx_ - frame), window_.height());
    }

    QWidget& window_;
    const int widthPx_;
    int appliedFrame_ = -1;
    QPointer<QWindow> watched_;
};

}  // namespace

void Twips::keepOuterWidth(QWidget& window, int width) const { new OuterWidthKeeper(window, px(width)); }

}  // namespace platform
