#pragma once
// A window onto the level meter: the byte on the line and its tap position,
// the share of space-level bit times per frame, the gaps between frames, and
// a strip of the TXD waveform with its mark and space levels and a time
// scale. Everything shown comes from one readout of the simulated meter,
// taken a few dozen times a second, never from the program's own state.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/level_meter.h"

class QTimer;

namespace sim {

struct LevelReadout {
    Nanos now = 0;
    Nanos bitTime = 1;
    Nanos frameTime = 1;
    int frameBits = 10;
    int lastSpaceBits = 0;
    std::uint8_t lastBits = 0;
    std::optional<Nanos> lastFrameEnd;
    std::uint64_t frames = 0, idleBitTimes = 0, framingErrors = 0;
    // The latest TXD edges, oldest first, and TXD's level after the last.
    std::vector<LevelMeter::Edge> edges;
    bool level = true;
    LevelMeter::Mean mean;
};

// The readout of a meter at `now` (the meter brought up to it).
LevelReadout readLevelMeter(const LevelMeter& meter, Nanos now);

class LevelView final : public QWidget {
    Q_OBJECT
public:
    explicit LevelView(std::function<LevelReadout()> read, QWidget* parent = nullptr);

    // Bit times of TXD the strip shows, ending at the line's present.
    static constexpr int kStripBits = 60;

    // The figures as the window words them.
    static QString byteText(const LevelReadout& r);
    static QString shareText(const LevelReadout& r);
    static QString countsText(const LevelReadout& r);
    static QString meanText(const LevelReadout& r);

    // Takes a fresh readout and repaints; the window does it a few dozen times a second.
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintStrip(QPainter& p, const QRect& area) const;
    void paintTimeScale(QPainter& p, const QRect& strip) const;

    std::function<LevelReadout()> read_;
    LevelReadout shown_;
    QTimer* refresh_;
};

}  // namespace sim
