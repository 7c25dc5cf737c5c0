#pragma once
// Where the scan shows a column's lamps as it sends them: the lamp grid on a
// window, or a test's record. The scan knows only this, not the toolkit that
// draws the lamps.

namespace panel {

class LampPainter {
public:
    virtual ~LampPainter() = default;
    // Lamp `cell` = 7 * column + row.
    virtual void paintLamp(int cell, bool lit) = 0;
};

}  // namespace panel
