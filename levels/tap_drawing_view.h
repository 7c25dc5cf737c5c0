#pragma once
// The resistor and its tap as the window shows them: Shape1 and Line1 to
// Line5, laid out in twips and drawn with lines 5 pixels wide.

#include <QWidget>

#include "levels/tap_layout.h"
#include "platform/qt/twips.h"

namespace levels {

class TapDrawingView final : public QWidget {
public:
    TapDrawingView(const TapDrawing& drawing, platform::Twips twips, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const TapDrawing& drawing_;
    platform::Twips twips_;
};

}  // namespace levels
