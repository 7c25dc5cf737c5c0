#pragma once
// The lamp grid on the program's window: 49 round lamps, lamp k = 7 * column
// + row, each 255 x 255 twips at a pitch of 360, the top-left lamp's corner at
// (x0, 120). A lamp repaints only when its colour changes: the scan paints
// seven lamps per column, some eight hundred columns a second.

#include <QColor>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <vector>

#include "panel/column_frame.h"
#include "panel/lamp_painter.h"
#include "platform/qt/twips.h"

namespace panel {

class PanelMirror final : public QWidget, public LampPainter {
    Q_OBJECT
public:
    static constexpr int kLampTwips = 255;
    static constexpr int kPitchTwips = 360;
    static constexpr int kTopTwips = 120;

    PanelMirror(QWidget* window, const platform::Twips& twips, int x0Twips);

    // Moves the whole grid so that its first lamp's left edge is at x0 twips.
    void setX0(int x0Twips);
    int x0() const { return x0_; }

    void paintLamp(int cell, bool lit) override;
    // Paints lamps 0..48 in ascending order from a picture.
    void redraw(const std::array<bool, kCells>& picture);

    bool isLit(int cell) const { return lit_.at(cell); }
    QColor lampColor(int cell) const { return lit_.at(cell) ? litColor() : unlitColor(); }
    // The lamp's rectangle in the window's client area, in pixels.
    QRect lampRect(int cell) const;
    std::uint64_t repaintRequests() const { return repaints_; }

    static QColor litColor() { return QColor(255, 255, 0); }
    static QColor unlitColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect localRect(int cell) const;
    const QPixmap& lampImage(bool lit, QSize size);

    platform::Twips twips_;
    int x0_;
    std::array<bool, kCells> lit_{};
    std::uint64_t repaints_ = 0;
    // A lamp is drawn once per colour and size, then copied: an antialiased
    // ellipse per changed lamp costs several times the copy.
    struct LampImage {
        bool lit;
        QSize size;
        QPixmap pixmap;
    };
    std::vector<LampImage> images_;
};

}  // namespace panel
