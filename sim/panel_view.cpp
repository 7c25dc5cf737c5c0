/*
 * Draws the panel as a grid of dots with the figures and a fixed note below. A timer calls
 * refresh, which stores one readout in shown_ and asks for a repaint; paintEvent works from that
 * copy, so a picture does not mix two readouts. The constructor fixes the size from the same text
 * functions and spacings that painting uses, so the two must change together.
 */
#include "sim/panel_view.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "sim/companion_window.h"

namespace sim {
namespace {
constexpr int kPitch = 28, kLed = 22, kMargin = 12, kLineGap = 4;
const QColor kBackground(24, 24, 24), kText(220, 220, 220), kNote(150, 150, 150), kLedOn(255, 60, 30),
    kLedOff(70, 20, 15);

// Blends each channel linearly and rounds it: red from 70 to 255 at b = 0.5 gives 162.5, so 163.
// The clamp keeps a brightness outside 0..1 from leaving the range between the two colours.
QColor mix(const QColor& off, const QColor& on, double b) {
    auto channel = [b](int o, int n) { return int(std::lround(o + (n - o) * std::clamp(b, 0.0, 1.0))); };
    return QColor(channel(off.red(), on.red()), channel(off.green(), on.green()), channel(off.blue(), on.blue()));
}

// Three lines of text; the constructor and paintEvent both reserve exactly that many.
QString noteText() {
    return QString(
               "Figures from the simulated panel and line, not from hardware.\n"
               "Closed, this window comes back with %1 (or a right-click)\nin the program's window.")
        .arg(showDeviceWindowKeys().toString(QKeySequence::NativeText));
}
}  // namespace

// The order of the tests matters: a panel that was sent nothing also has a rate of 0 and would
// otherwise be called paused. Without a known limit the percentage is left out, which also avoids
// dividing by zero; 50 of 200 reads as 25 %.
QString PanelView::rateText(const PanelReadout& r) {
    if (r.transfers == 0) return "Nothing sent to the panel yet";
    if (r.picturesPerSecond <= 0) return "No full pictures now (the scan has paused or stopped)";
    const int rate = int(std::lround(r.picturesPerSecond));
    if (r.picturesTheLineAllows <= 0) return QString("%1 full pictures a second").arg(rate);
    return QString("%1 full pictures a second (%2 % of what the line allows)")
        .arg(rate)
        .arg(int(std::lround(100 * r.picturesPerSecond / r.picturesTheLineAllows)));
}

QString PanelView::badText(const PanelReadout& r) {
    return QString("bad transfers: %1 (wrong bit count or column select)").arg(r.badTransfers);
}

PanelView::PanelView(std::function<PanelReadout()> read, QWidget* parent)
    : QWidget(parent), read_(std::move(read)), refresh_(new QTimer(this)) {
    const QFontMetrics fm(font());
    // Wide enough for the longest wording of the figures and the note.
    PanelReadout widest;
    // A nonzero count and rate get past the two short wordings, so the one with the percentage is
    // measured.
    widest.transfers = 1;
    widest.picturesPerSecond = widest.picturesTheLineAllows = 1000;
    int textWidth = std::max({fm.horizontalAdvance(rateText(widest)), fm.horizontalAdvance(badText(widest)),
                              fm.horizontalAdvance("No full pictures now (the scan has paused or stopped)")});
    for (const QString& line : noteText().split('\n')) textWidth = std::max(textWidth, fm.horizontalAdvance(line));
    // Two lines of figures, a gap, then the note.
    const int textHeight = 2 * fm.lineSpacing() + kLineGap + 3 * fm.lineSpacing();
    setFixedSize(2 * kMargin + std::max(7 * kPitch, textWidth), 2 * kMargin + 7 * kPitch + kLineGap + textHeight);
    connect(refresh_, &QTimer::timeout, this, &PanelView::refresh);
    // Every 40 ms, so about 25 readouts a second.
    refresh_->start(40);
}

void PanelView::refresh() {
    if (read_) shown_ = read_();
    update();
}

QRect PanelView::ledRect(int column, int row) const {
    // Centres the grid, since the text may make the window wider than 7 * kPitch. Each dot sits 3
    // pixels inside its cell: column 2, row 1 starts at gridLeft + 59 and y = 43.
    const int gridLeft = (width() - 7 * kPitch) / 2;
    return QRect(gridLeft + column * kPitch + (kPitch - kLed) / 2, kMargin + row * kPitch + (kPitch - kLed) / 2, kLed,
                 kLed);
}

QColor PanelView::litColor() { return kLedOn; }

void PanelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < 7; ++r) {
            p.setBrush(mix(kLedOff, kLedOn, shown_.brightness[7 * c + r]));
            p.drawEllipse(ledRect(c, r));
        }
    const QFontMetrics fm(font());
    int y = kMargin + 7 * kPitch + kLineGap;
    const int w = width() - 2 * kMargin;
    p.setPen(kText);
    p.drawText(QRect(kMargin, y, w, 2 * fm.lineSpacing()), Qt::AlignLeft | Qt::AlignTop,
               rateText(shown_) + "\n" + badText(shown_));
    y += 2 * fm.lineSpacing() + kLineGap;
    p.setPen(kNote);
    p.drawText(QRect(kMargin, y, w, 3 * fm.lineSpacing()), Qt::AlignLeft | Qt::AlignTop, noteText());
}

}  // namespace sim
