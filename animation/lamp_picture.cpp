/*
 * Draws a lamp in its two states once with QPainter, turns each into a block of palette indices,
 * and stamps those blocks into an 8-bit picture, one per cell of a frame. The palette gathered
 * while drawing is the one the finished picture carries, so the stamped indices need no
 * conversion.
 */
#include "animation/lamp_picture.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace animation::lamp_picture {

// The smallest side whose square holds the count: 31 x 31 is only 961, so 1001 frames get 32
// columns. A count of 0 gives 1.
int gridColumns(int count) {
    int columns = 1;
    while (columns * columns < count) ++columns;
    return columns;
}

QImage frames(const FrameStore& store, int first, int count, bool antialiased, int columns) {
    if (count < 0 || first < 0 || first + count > FrameStore::kFrames)
        throw std::out_of_range("frames outside the store");
    // Each lamp is drawn once per colour and copied as palette indices: a
    // thousand frames side by side are then a plain copy, and a quarter of
    // the memory of a colour picture.
    QList<QRgb> table{background().rgb()};
    std::vector<std::uint8_t> lamp[2];
    for (int isLit = 0; isLit < 2; ++isLit) {
        QImage drawn(kLamp, kLamp, QImage::Format_RGB32);
        drawn.fill(background());
        QPainter p(&drawn);
        p.setRenderHint(QPainter::Antialiasing, antialiased);
        p.setPen(QPen(outline(), 1));
        p.setBrush(isLit ? lit() : unlit());
        // The half-pixel inset keeps the 1 px outline, which is centred on the ellipse's edge,
        // inside the lamp's square.
        p.drawEllipse(QRectF(0, 0, kLamp, kLamp).adjusted(0.5, 0.5, -0.5, -0.5));
        p.end();
        for (int y = 0; y < kLamp; ++y)
            for (int x = 0; x < kLamp; ++x) {
                const QRgb c = drawn.pixel(x, y);
                qsizetype i = table.indexOf(c);
                if (i < 0) {
                    table.push_back(c);
                    i = table.size() - 1;
                }
                lamp[isLit].push_back(std::uint8_t(i));
            }
    }
    // Two antialiased circles over one background stay far below 256 shades.
    if (table.size() > 256) throw std::logic_error("lamp pictures need more than 256 colours");

    const int across = columns > 0 ? std::min(columns, std::max(1, count)) : std::max(1, count);
    // Rounds up so that a part-filled last row has room: 33 frames over 32 columns give (33 + 31)
    // / 32 = 2 rows.
    const int down = std::max(1, (count + across - 1) / across);
    QImage out(across * kFrameSide, down * kFrameSide, QImage::Format_Indexed8);
    out.setColorTable(table);
    out.fill(0);
    for (int i = 0; i < count; ++i) {
        const FrameStore::Frame& f = store.frame(first + i);
        for (int c = 0; c < panel::kColumns; ++c)
            for (int r = 0; r < panel::kRows; ++r) {
                const auto& src = lamp[f[std::size_t(panel::kRows * c + r)] ? 1 : 0];
                const int x0 = lampLeft(i % across, c), y0 = lampTop(i / across, r);
                // Copied row by row through scanLine, because QImage pads its rows to a multiple
                // of 4 bytes.
                for (int y = 0; y < kLamp; ++y)
                    std::memcpy(out.scanLine(y0 + y) + x0, src.data() + std::size_t(y * kLamp), kLamp);
            }
    }
    return out;
}

}  // namespace animation::lamp_picture
