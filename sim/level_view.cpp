/*
 * Shows a level meter's figures as text, a bar and a waveform strip, all drawn from one snapshot.
 * A 40 ms timer calls the read function, keeps the LevelReadout it returns and asks for a repaint;
 * the text and paint functions then work from that copy alone, so painting never touches the
 * meter. Whoever supplies the read function must therefore do any locking inside it.
 */
#include "sim/level_view.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "sim/companion_window.h"

namespace sim {
namespace {
constexpr int kMargin = 12, kPixelsPerBit = 8, kBarHeight = 18, kStripHeight = 70, kGutter = 100, kGap = 8;
const QColor kBackground(24, 24, 24), kText(220, 220, 220), kNote(150, 150, 150), kTrace(90, 230, 120),
    kGrid(60, 60, 60), kBar(255, 190, 40), kBarEmpty(70, 55, 20);

QString noteText() {
    return QString(
               "Figures from the simulated line, not from hardware. Closed, this window comes back\n"
               "with %1 (or a right-click) in the program's window.")
        .arg(showDeviceWindowKeys().toString(QKeySequence::NativeText));
}

// Between back-to-back frames the last end is at most one frame time old, so a limit of two leaves
// one frame time for gaps. After the line closes there is no last end, which also counts as idle.
bool idle(const LevelReadout& r) {
    // A frame still under way ends within a frame time of the last one.
    return !r.lastFrameEnd || r.now - *r.lastFrameEnd > 2 * r.frameTime;
}

// Splits the eight digits into nibbles: 0xF8 gives "1111 1000".
QString binary(std::uint8_t b) {
    const QString bits = QString("%1").arg(b, 8, 2, QChar('0'));
    return bits.left(4) + " " + bits.mid(4);
}
}  // namespace

// Call this with the line held still and after advanceTo(now), or a frame that has already ended
// is missing from the counts.
LevelReadout readLevelMeter(const LevelMeter& meter, Nanos now) {
    LevelReadout r;
    r.now = now;
    r.bitTime = meter.bitTime();
    r.frameTime = meter.frameTime();
    r.frameBits = meter.frameBits();
    r.lastSpaceBits = meter.lastSpaceBits();
    r.lastBits = meter.lastBits();
    r.lastFrameEnd = meter.lastFrameEnd();
    r.frames = meter.frames();
    r.idleBitTimes = meter.idleBitTimes();
    r.framingErrors = meter.framingErrors();
    // Copied rather than referenced, since the meter's deque goes on changing once the line is
    // released.
    r.edges.assign(meter.recentEdges().begin(), meter.recentEdges().end());
    r.level = meter.level();
    r.mean = meter.mean();
    return r;
}

QString LevelView::byteText(const LevelReadout& r) {
    if (r.frames == 0) return "No byte on TXD yet";
    const std::uint8_t b = r.lastBits;
    // Position k sends a byte with its k low bits clear and the others set.
    QString position = "not a tap position";
    // The cast drops the bits shifted past the byte: for k = 3, 0x7F8 becomes 0xF8, and k = 8
    // gives 0x00. The nine patterns differ, so at most one matches.
    for (int k = 0; k <= 8; ++k)
        if (b == std::uint8_t(0xFF << k)) position = QString("tap position %1").arg(k);
    return QString("%1 0x%2 = %3 (%4)")
        .arg(idle(r) ? "TXD idle now; the last byte" : "Byte")
        .arg(QString("%1").arg(b, 2, 16, QChar('0')).toUpper())
        .arg(binary(b))
        .arg(position);
}

QString LevelView::shareText(const LevelReadout& r) {
    if (r.frames == 0) return "TXD idle at mark";
    // The percentage is a whole number, rounded down. Byte 0xF8 in a ten-bit frame is low for the
    // start bit and three data bits: 4 of 10, 40 %.
    return QString("Space level: %1 of %2 bit times per frame (%3 %)")
        .arg(r.lastSpaceBits)
        .arg(r.frameBits)
        .arg(100 * r.lastSpaceBits / std::max(1, r.frameBits));
}

QString LevelView::countsText(const LevelReadout& r) {
    return QString("%1 frames, %2 idle bit times between them, %3 framing errors")
        .arg(r.frames)
        .arg(r.idleBitTimes)
        .arg(r.framingErrors);
}

QString LevelView::meanText(const LevelReadout& r) {
    // With three quarters of the frames at 4 space bits and a quarter at 5, the mean is 4.25 of
    // 10, or 42.5 %, and the text reads between positions 3 and 4, 25.0 % of the way. Shares other
    // than the two most seen count in the mean but not in that last figure.
    const LevelMeter::Mean& m = r.mean;
    if (m.frames == 0) return "Mean: no frame yet";
    const int bits = std::max(1, r.frameBits);
    const QString mean =
        QString("Mean over the last %1 frames: %2 %").arg(m.frames).arg(100.0 * m.spaceBits / bits, 0, 'f', 1);
    if (m.upperBits == m.lowerBits) return mean + QString(", every frame %1 space bit times").arg(m.lowerBits);
    // A mix of two shares: where it stands between the two tap positions (k
    // space bit times beyond the start bit is position k).
    return mean + QString(", between positions %1 and %2, %3 % of the way")
                      .arg(m.lowerBits - 1)
                      .arg(m.upperBits - 1)
                      .arg(100.0 * m.upperShare, 0, 'f', 1);
}

LevelView::LevelView(std::function<LevelReadout()> read, QWidget* parent)
    : QWidget(parent), read_(std::move(read)), refresh_(new QTimer(this)) {
    const QFontMetrics fm(font());
    const int width = std::max(kGutter + kStripBits * kPixelsPerBit, fm.horizontalAdvance(noteText().split('\n')[0]));
    // The same rows, in the same order, that paintEvent steps through with y; a change to one
    // needs the same change in the other.
    const int height = 4 * fm.lineSpacing() + kGap + kBarHeight + kGap + kStripHeight + fm.lineSpacing() + 4 + kGap +
                       2 * fm.lineSpacing();
    setFixedSize(2 * kMargin + width, 2 * kMargin + height);
    connect(refresh_, &QTimer::timeout, this, &LevelView::refresh);
    refresh_->start(40);
}

void LevelView::refresh() {
    // Without a read function the last readout stays on show.
    if (read_) shown_ = read_();
    update();
}

void LevelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    const QFontMetrics fm(font());
    const int width = this->width() - 2 * kMargin;
    int y = kMargin;

    p.setPen(kText);
    // Each of the four functions must return a single line, as the rectangle is four lines high.
    p.drawText(QRect(kMargin, y, width, 4 * fm.lineSpacing()), Qt::AlignLeft | Qt::AlignTop,
               byteText(shown_) + "\n" + shareText(shown_) + "\n" + meanText(shown_) + "\n" + countsText(shown_));
    y += 4 * fm.lineSpacing() + kGap;

    // The share as a bar of one cell per bit time of the frame, under the strip's bits.
    const int stripLeft = kMargin + kGutter, stripWidth = kStripBits * kPixelsPerBit;
    const int bits = std::max(1, shown_.frameBits);
    p.drawText(QRect(kMargin, y, kGutter - 4, kBarHeight), Qt::AlignLeft | Qt::AlignVCenter, "share");
    for (int i = 0; i < bits; ++i) {
        // Multiplying before dividing keeps rounding from adding up across the cells; the one
        // pixel taken off each side separates neighbours.
        QRect cell(stripLeft + i * stripWidth / bits + 1, y, stripWidth / bits - 2, kBarHeight);
        // Fills as many cells as there were space bit times, whichever bits of the frame were low.
        p.fillRect(cell, i < shown_.lastSpaceBits ? kBar : kBarEmpty);
    }
    y += kBarHeight + kGap;

    const QRect strip(stripLeft, y, stripWidth, kStripHeight);
    paintStrip(p, strip);
    paintTimeScale(p, strip);
    y += kStripHeight + fm.lineSpacing() + 4 + kGap;

    p.setPen(kNote);
    p.drawText(QRect(kMargin, y, width, 2 * fm.lineSpacing()), Qt::AlignLeft | Qt::AlignTop, noteText());
}

void LevelView::paintStrip(QPainter& p, const QRect& area) const {
    const int high = area.top() + 12, low = area.bottom() - 12;
    // The labels stand in the gutter left of the strip, clear of the trace.
    const QFontMetrics fm(p.font());
    p.setPen(kText);
    p.drawText(QRect(area.left() - kGutter, area.top(), kGutter - 6, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
               "TXD");
    p.drawText(QRect(area.left() - kGutter, high - fm.lineSpacing() / 2, kGutter - 6, fm.lineSpacing()),
               Qt::AlignRight | Qt::AlignVCenter, "mark 1");
    p.drawText(QRect(area.left() - kGutter, low - fm.lineSpacing() / 2, kGutter - 6, fm.lineSpacing()),
               Qt::AlignRight | Qt::AlignVCenter, "space 0");

    p.setPen(kGrid);
    p.drawRect(area.adjusted(0, 0, -1, -1));
    const double bit = double(shown_.bitTime);
    // The time at the strip's left edge; the present is at the right.
    const Nanos from = shown_.now - Nanos(kStripBits * bit);
    auto xOf = [&](Nanos t) { return area.left() + int(double(t - from) / bit * kPixelsPerBit); };
    p.setPen(QPen(kTrace, 2));
    // Walk back from the present: the level after an edge holds until the next one.
    bool level = shown_.level;
    int right = area.right();
    for (auto it = shown_.edges.rbegin(); it != shown_.edges.rend() && right > area.left(); ++it) {
        // Edges older than the strip land on its left border, which also ends the loop.
        const int x = std::max(area.left(), std::min(area.right(), xOf(it->time)));
        // Here level is the one that held after this edge, up to the next newer one.
        const int y = level ? high : low;
        p.drawLine(x, y, right, y);
        p.drawLine(x, high, x, low);
        right = x;
        // The meter records an edge only when the level changes, so before it the line was at the
        // opposite level.
        level = !it->level;
    }
    // No edge is left to bound the rest, so the level runs on to the border; with no edges at all
    // this draws the whole trace.
    if (right > area.left()) p.drawLine(area.left(), level ? high : low, right, level ? high : low);
}

void LevelView::paintTimeScale(QPainter& p, const QRect& strip) const {
    // A tick every bit time; a long one, labelled, every millisecond back from now.
    p.setPen(kGrid);
    for (int i = 1; i < kStripBits; ++i) {
        const int x = strip.left() + i * kPixelsPerBit;
        p.drawLine(x, strip.bottom() - 4, x, strip.bottom() - 1);
    }
    const QFontMetrics fm(p.font());
    // At 9600 baud a bit lasts 104167 ns, which makes a millisecond about 76.8 pixels.
    const double pixelsPerMs = double(kPixelsPerBit) * double(platform::kMillisecond) / double(shown_.bitTime);
    for (int ms = 0;; ++ms) {
        // Each position is rounded from the exact product, not from the tick before, so errors do
        // not build up: 77, 154, 230 pixels back.
        const int x = strip.right() - int(std::lround(ms * pixelsPerMs));
        if (x < strip.left()) break;
        p.setPen(kGrid);
        p.drawLine(x, strip.bottom() + 1, x, strip.bottom() + 4);
        const QString label = ms == 0 ? "now" : QString::fromUtf8("−%1 ms").arg(ms);
        const int w = fm.horizontalAdvance(label);
        p.setPen(kNote);
        // Centred under its tick but kept inside the strip, so "now" ends at the right border
        // instead of running past it.
        p.drawText(std::max(strip.left(), std::min(x - w / 2, strip.right() - w)), strip.bottom() + 4 + fm.ascent(),
                   label);
    }
}

}  // namespace sim
