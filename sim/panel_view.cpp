#include "sim/panel_view.h"

#include <QPainter>
#include <QTimer>

namespace sim {
namespace {
constexpr int kPitch = 28, kLed = 22, kMargin = 12, kTextHeight = 44;
}

PanelView::PanelView(const PanelDevice& device, std::function<platform::Nanos()> now, std::function<void()> poll,
                     QWidget* parent)
    : QWidget(parent), device_(device), now_(std::move(now)), poll_(std::move(poll)), refresh_(new QTimer(this)) {
    setWindowTitle("Simulated panel");
    setFixedSize(2 * kMargin + 7 * kPitch, 2 * kMargin + 7 * kPitch + kTextHeight);
    connect(refresh_, &QTimer::timeout, this, [this] {
        if (poll_) poll_();
        update();
    });
    refresh_->start(40);
}

void PanelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(24, 24, 24));
    p.setRenderHint(QPainter::Antialiasing);
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < 7; ++r) {
            QRect led(kMargin + c * kPitch + (kPitch - kLed) / 2, kMargin + r * kPitch + (kPitch - kLed) / 2, kLed,
                      kLed);
            p.setPen(Qt::NoPen);
            p.setBrush(device_.lit(c, r) ? QColor(255, 60, 30) : QColor(70, 20, 15));
            p.drawEllipse(led);
        }
    p.setPen(QColor(220, 220, 220));
    QRect text(kMargin, kMargin + 7 * kPitch + 4, width() - 2 * kMargin, kTextHeight - 4);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop,
               QString("%1 passes/s\n%2 transfers, %3 bad")
                   .arg(device_.passesPerSecond(now_()), 0, 'f', 1)
                   .arg(device_.transfers())
                   .arg(device_.badTransfers()));
}

}  // namespace sim
