#pragma once
// A window onto the simulated panel: the 7x7 LEDs as bright as the eye would
// see them, how many full pictures a second the panel gets against what the
// line allows, and the transfers it could not latch. Everything shown comes
// from one readout of the simulated device and line, taken a few dozen
// times a second, never from the program's own state.

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QTimer;

namespace sim {

struct PanelReadout {
    // Index 7 * column + row, 0..1 (see LampGlow).
    std::array<double, 49> brightness{};
    double picturesPerSecond = 0;
    double picturesTheLineAllows = 0;
    std::uint64_t transfers = 0;
    std::uint64_t badTransfers = 0;
};

class PanelView final : public QWidget {
    Q_OBJECT
public:
    explicit PanelView(std::function<PanelReadout()> read, QWidget* parent = nullptr);

    // The figures as the window words them.
    static QString rateText(const PanelReadout& r);
    static QString badText(const PanelReadout& r);

    // Where the LED of (column, row) is drawn.
    QRect ledRect(int column, int row) const;
    static QColor litColor();

    // Takes a fresh readout and repaints; the window does it a few dozen times a second.
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::function<PanelReadout()> read_;
    PanelReadout shown_;
    QTimer* refresh_;
};

}  // namespace sim
