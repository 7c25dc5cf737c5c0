/*
 * Checks where the lamps stand and when the mirror asks for a repaint, on a widget that is never
 * shown. Positions are compared through the same twips conversion the mirror is given, so the
 * expectations stay in twips. Repaints are read from a running counter.
 */
#include "panel/panel_mirror.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "qt_test_app.h"

namespace {

QApplication& app() { return testing_support::qtTestApp(); }

}  // namespace

TEST(PanelMirror, LampsSitOnTheirTwipsGridInCellOrder) {
    app();
    QWidget window;
    platform::Twips twips(96.0);  // 15 twips a pixel
    panel::PanelMirror mirror(&window, twips, 120);
    struct Case {
        // Cells run down a column of seven before moving right, 360 twips apart: cell 7 is back at
        // top 120 with left 120 + 360 = 480.
        int cell, left, top;
    } cases[] = {{0, 120, 120}, {6, 120, 120 + 6 * 360}, {7, 480, 120}, {48, 120 + 6 * 360, 120 + 6 * 360}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(mirror.lampRect(c.cell), twips.rect(c.left, c.top, 255, 255));
    }
    mirror.setX0(240);
    EXPECT_EQ(mirror.lampRect(0), twips.rect(240, 120, 255, 255));
}

TEST(PanelMirror, StartsUnlitAndRepaintsOnlyWhenALampChangesColour) {
    app();
    QWidget window;
    panel::PanelMirror mirror(&window, platform::Twips(96.0), 120);
    for (int k = 0; k < panel::kCells; ++k) ASSERT_EQ(mirror.lampColor(k), panel::PanelMirror::unlitColor());
    EXPECT_EQ(panel::PanelMirror::litColor(), QColor(255, 255, 0));

    mirror.paintLamp(10, true);
    mirror.paintLamp(10, true);
    mirror.paintLamp(11, false);
    // Only the first call changes a colour; cell 10 is then lit already and cell 11 was dark from
    // the start.
    EXPECT_EQ(mirror.repaintRequests(), 1u);
    EXPECT_EQ(mirror.lampColor(10), QColor(255, 255, 0));

    std::array<bool, panel::kCells> picture{};
    picture[10] = true;
    picture[48] = true;
    mirror.redraw(picture);
    // Cell 10 keeps its colour and cell 48 lights up, so the whole picture adds one request.
    EXPECT_EQ(mirror.repaintRequests(), 2u);
    EXPECT_TRUE(mirror.isLit(48));
}
