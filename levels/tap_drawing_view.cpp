#include "levels/tap_drawing_view.h"

#include <QPainter>

namespace levels {

TapDrawingView::TapDrawingView(const TapDrawing& drawing, platform::Twips twips, QWidget* parent)
    : QWidget(parent), drawing_(drawing), twips_(twips) {
    // Clicks belong to the buttons on top; the drawing is the form's background.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TapDrawingView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QPen pen(palette().color(QPalette::WindowText), kBorderWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    // A wide border lies inside the shape's bounds, so the body keeps its size.
    const QRectF body = QRectF(twips_.rect(kShape1.left, kShape1.top, kShape1.width, kShape1.height))
                            .adjusted(kBorderWidth / 2.0, kBorderWidth / 2.0, -kBorderWidth / 2.0, -kBorderWidth / 2.0);
    QPen bodyPen = pen;
    bodyPen.setJoinStyle(Qt::MiterJoin);
    p.setPen(bodyPen);
    p.drawRect(body);

    p.setPen(pen);
    for (const TwipsLine& l : {drawing_.Line1, drawing_.Line2, drawing_.Line3, drawing_.Line4, drawing_.Line5})
        p.drawLine(twips_.point(l.x1, l.y1), twips_.point(l.x2, l.y2));
}

}  // namespace levels
