/*
 * Shows the lamp grid as a widget on the program's window. paintLamp records a lamp's state and
 * requests a repaint of its rectangle; paintEvent later copies a ready-made image for each lamp in
 * the dirty region. Positions are worked out in the window's twips, then shifted into the widget's
 * own pixels.
 */
#include "panel/panel_mirror.h"

#include <QPaintEvent>
#include <QPainter>

#include "platform/qt/system_colors.h"

namespace panel {

PanelMirror::PanelMirror(QWidget* window, const platform::Twips& twips, int x0Twips)
    : QWidget(window), twips_(twips), x0_(x0Twips) {
    setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks belong to what lies on top
    setX0(x0Twips);
}

// localRect uses both x0_ and the widget's position, so the two must change together here.
void PanelMirror::setX0(int x0Twips) {
    x0_ = x0Twips;
    const int span = kPitchTwips * (kColumns - 1) + kLampTwips;
    setGeometry(twips_.rect(x0_, kTopTwips, span + 15, span + 15));
}

QColor PanelMirror::unlitColor() { return platform::systemColor(4); }

QRect PanelMirror::lampRect(int cell) const { return localRect(cell).translated(pos()); }

QRect PanelMirror::localRect(int cell) const {
    // Cell 17 is column 2, row 3: 720 twips right of x0 and 1200 from the window's top.
    const int column = cell / kRows, row = cell % kRows;
    QRect r = twips_.rect(x0_ + kPitchTwips * column, kTopTwips + kPitchTwips * row, kLampTwips, kLampTwips);
    return r.translated(-pos());
}

void PanelMirror::paintLamp(int cell, bool lit) {
    // at() also checks the range, throwing before the unchecked index below is reached.
    if (lit_.at(cell) == lit) return;
    lit_[cell] = lit;
    ++repaints_;
    update(localRect(cell));
}

void PanelMirror::redraw(const std::array<bool, kCells>& picture) {
    for (int k = 0; k < kCells; ++k) paintLamp(k, picture[k]);
}

// The reference points into images_, and a later call that adds an image may invalidate it; use it
// at once.
const QPixmap& PanelMirror::lampImage(bool lit, QSize size) {
    for (const LampImage& image : images_)
        if (image.lit == lit && image.size == size) return image.pixmap;
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    p.setBrush(lit ? litColor() : unlitColor());
    // Inset by half the pen's width, so the outline is not cut off at the pixmap's edge.
    p.drawEllipse(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5));
    p.end();
    images_.push_back({lit, size, pixmap});
    return images_.back().pixmap;
}

void PanelMirror::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRegion& dirty = event->region();
    for (int k = 0; k < kCells; ++k) {
        const QRect r = localRect(k);
        if (!dirty.intersects(r)) continue;
        p.drawPixmap(r.topLeft(), lampImage(lit_[k], r.size()));
    }
}

}  // namespace panel
