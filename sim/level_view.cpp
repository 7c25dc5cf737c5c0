#include "sim/level_view.h"

#include <QPainter>
#include <QTimer>

namespace sim {
namespace {
constexpr int kMargin = 12, kPixelsPerBit = 8, kBarHeight = 18, kTextHeight = 58, kStripHeight = 70;
const QColor kBackground(24, 24, 24), kText(220, 220, 220), kTrace(90, 230, 120), kGrid(60, 60, 60), kBar(255, 190, 40),
    kBarEmpty(70, 55, 20);
}  // namespace

LevelView::LevelView(const LevelMeter& meter, std::function<platform::Nanos()> now, std::function<void()> poll,
                     QWidget* parent)
    : QWidget(parent), meter_(meter), now_(std::move(now)), poll_(std::move(poll)), refresh_(new QTimer(this)) {
    setWindowTitle("Simulated level meter");
    setFixedSize(2 * kMargin + kStripBits * kPixelsPerBit, 2 * kMargin + kTextHeight + kBarHeight + 8 + kStripHeight);
    connect(refresh_, &QTimer::timeout, this, [this] {
        if (poll_) poll_();
        update();
    });
    refresh_->start(40);
}

void LevelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    const platform::Nanos now = now_();
    const int width = this->width() - 2 * kMargin;
    const int bits = meter_.frameBits();
    const int space = meter_.lastSpaceBits();

    p.setPen(kText);
    // A frame still under way ends within a frame time of the last one.
    const auto end = meter_.lastFrameEnd();
    const bool idle = !end || now - *end > 2 * meter_.frameTime();
    QString text;
    if (space == 0)
        text = "TXD idle: no frames yet\n";
    else if (idle)
        text = QString("TXD idle at mark (the last frames: %1 of %2 space)\n").arg(space).arg(bits);
    else
        text =
            QString("Space level: %1 of %2 bit times per frame (%3 %)\n").arg(space).arg(bits).arg(100 * space / bits);
    text += QString("%1 frames, %2 idle bit times between them\n%3 framing errors")
                .arg(meter_.frames())
                .arg(meter_.idleBitTimes())
                .arg(meter_.framingErrors());
    p.drawText(QRect(kMargin, kMargin, width, kTextHeight), Qt::AlignLeft | Qt::AlignTop, text);

    // The share as a bar of one cell per bit time of the frame.
    const int top = kMargin + kTextHeight;
    for (int i = 0; i < bits; ++i) {
        QRect cell(kMargin + i * width / bits + 1, top, width / bits - 2, kBarHeight);
        p.fillRect(cell, i < space ? kBar : kBarEmpty);
    }
    paintStrip(p, QRect(kMargin, top + kBarHeight + 8, width, kStripHeight), now);
}

void LevelView::paintStrip(QPainter& p, const QRect& area, platform::Nanos now) const {
    p.setPen(kGrid);
    p.drawRect(area.adjusted(0, 0, -1, -1));
    const double bit = double(meter_.bitTime());
    const platform::Nanos from = now - platform::Nanos(kStripBits * bit);
    for (int i = 1; i < kStripBits; ++i) {
        const int x = area.left() + i * kPixelsPerBit;
        p.drawLine(x, area.bottom() - 4, x, area.bottom() - 1);
    }
    auto xOf = [&](platform::Nanos t) { return area.left() + int(double(t - from) / bit * kPixelsPerBit); };
    const int high = area.top() + 12, low = area.bottom() - 12;
    p.setPen(QPen(kTrace, 2));
    p.drawText(area.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, "TXD");
    // Walk back from the present: the level after an edge holds until the next one.
    const auto& edges = meter_.recentEdges();
    bool level = meter_.level();
    int right = area.right();
    for (auto it = edges.rbegin(); it != edges.rend() && right > area.left(); ++it) {
        const int x = std::max(area.left(), std::min(area.right(), xOf(it->time)));
        const int y = level ? high : low;
        p.drawLine(x, y, right, y);
        p.drawLine(x, high, x, low);
        right = x;
        level = !it->level;
    }
    if (right > area.left()) p.drawLine(area.left(), level ? high : low, right, level ? high : low);
}

}  // namespace sim
