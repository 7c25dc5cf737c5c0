#pragma once
// A window onto the level meter: the share of space-level bit times per
// frame the line carries, the gaps and the latest change latency, and a
// strip of the TXD waveform, all from the meter alone (never from the
// program's own state).

#include <QWidget>
#include <functional>

#include "sim/level_meter.h"

class QTimer;

namespace sim {

class LevelView final : public QWidget {
    Q_OBJECT
public:
    // `now` gives the line's time; `poll` brings the meter up to it.
    LevelView(const LevelMeter& meter, std::function<platform::Nanos()> now, std::function<void()> poll,
              QWidget* parent = nullptr);

    // Bit times of TXD the strip shows, ending at the line's present.
    static constexpr int kStripBits = 60;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintStrip(QPainter& p, const QRect& area, platform::Nanos now) const;

    const LevelMeter& meter_;
    std::function<platform::Nanos()> now_;
    std::function<void()> poll_;
    QTimer* refresh_;
};

}  // namespace sim
