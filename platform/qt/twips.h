#pragma once
// Window geometry is laid out in twips (1/1440 inch); this is the one place
// that turns twips into pixels, at the screen's logical resolution.

#include <QPoint>
#include <QRect>

class QWidget;

namespace platform {

class Twips {
public:
    // Pixels per inch; 96 unless a screen says otherwise.
    explicit Twips(double dpi = 96.0) : dpi_(dpi) {}
    static Twips forScreen();

    int px(int twips) const;
    QPoint point(int x, int y) const { return {px(x), px(y)}; }
    QRect rect(int left, int top, int width, int height) const;

    // The client area is what the layout numbers describe.
    void setClientSize(QWidget& window, int width, int height) const;
    // The window stands at its place exactly where it fits on the screen,
    // frame included; one that would not fit is moved as little as it takes
    // to fit (its size stays). Call it once the window has its final size;
    // it is checked again once a window manager has framed it.
    void placeClientAt(QWidget& window, int left, int top) const;
    // Outer width, frame included, as a window toolkit with frames sets it.
    // A window manager frames a window only after it is shown, and may frame
    // it anew later; the width is set now and again whenever the frame
    // turns out to be other than it was, so a user's own resize stays.
    void keepOuterWidth(QWidget& window, int width) const;

private:
    double dpi_;
};

// Where a window whose outer rectangle is `frame` stands on a screen whose
// free area is `screen`: its own place when it fits, else moved as little as
// it takes to fit; a window larger than the screen shows its top left.
QPoint fitOnScreen(const QRect& frame, const QRect& screen);

}  // namespace platform
