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
    void placeClientAt(QWidget& window, int left, int top) const;
    // Outer width, frame included, as a window toolkit with frames sets it.
    // A window manager frames a window only after it is shown, and may frame
    // it anew later; the width is set now and again whenever the frame
    // turns out to be other than it was, so a user's own resize stays.
    void keepOuterWidth(QWidget& window, int width) const;

private:
    double dpi_;
};

}  // namespace platform
