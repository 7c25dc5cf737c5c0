#include "platform/qt/twips.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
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

QPoint fitOnScreen(const QRect& frame, const QRect& screen) {
    auto fit = [](int at, int size, int first, int room) { return std::max(first, std::min(at, first + room - size)); };
    return {fit(frame.left(), frame.width(), screen.left(), screen.width()),
            fit(frame.top(), frame.height(), screen.top(), screen.height())};
}

namespace {

QRect freeAreaAround(const QRect& r) {
    QScreen* screen = QGuiApplication::screenAt(r.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Moves the window, frame included, onto the screen where it would not fit.
// A frame's edges in device pixels may round either way at a fractional
// scale: a window that has to move keeps a pixel clear of the screen's edge.
void keepOnScreen(QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect free = freeAreaAround(frame);
    if (free.isEmpty() || free.contains(frame)) return;
    const QRect room =
        frame.width() + 2 <= free.width() && frame.height() + 2 <= free.height() ? free.adjusted(1, 1, -1, -1) : free;
    const QPoint at = fitOnScreen(frame, room);
    if (at != frame.topLeft()) window.move(window.pos() + (at - frame.topLeft()));
}

// A window manager's frame, as far as a window can tell before it is framed:
// a title bar above, a border on the other sides. Where the window would not
// fit with it, it is placed to fit with it before it shows, so that it need
// not be moved once it is on the screen.
constexpr int kTitleBar = 32, kBorder = 8;

// Once the window is on the screen, a frame larger than that may still push
// it off; nothing tells the window when its frame is known. So it is looked
// at a few times a second over its first moments: until a second after its
// frame is known, or a few seconds after it was shown where no frame comes.
// After that its place is the user's.
constexpr int kPollMs = 50;
constexpr int kSettleMs = 1000;
constexpr int kNoFrameMs = 4000;

class OnScreenKeeper final : public QObject {
public:
    explicit OnScreenKeeper(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
        poll_.setInterval(kPollMs);
        connect(&poll_, &QTimer::timeout, this, &OnScreenKeeper::fit);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Show && !poll_.isActive()) {
            poll_.start();
            QTimer::singleShot(kNoFrameMs, this, [this] { deleteLater(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void fit() {
        if (!window_.isVisible()) return;
        keepOnScreen(window_);
        if (!framed_ && window_.frameGeometry() != window_.geometry()) {
            framed_ = true;
            QTimer::singleShot(kSettleMs, this, [this] { deleteLater(); });
        }
    }

    QWidget& window_;
    QTimer poll_;
    bool framed_ = false;
};

}  // namespace

void Twips::placeClientAt(QWidget& window, int left, int top) const {
    QRect client(px(left), px(top), window.width(), window.height());
    if (!window.isVisible()) {
        const QRect framed = client.adjusted(-kBorder, -kTitleBar, kBorder, kBorder);
        const QRect free = freeAreaAround(framed);
        if (!free.isEmpty() && !free.contains(framed))
            client.moveTopLeft(fitOnScreen(framed, free) + QPoint(kBorder, kTitleBar));
    }
    // setGeometry places the client area; move() would place the frame.
    window.setGeometry(client);
    if (!window.isVisible()) new OnScreenKeeper(window);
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
