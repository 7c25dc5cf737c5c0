// What a user sees of Vudi's window, and the editing commands through it.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include "animation_fixture.h"
#include "platform/qt/system_colors.h"

using testing_support::VudiOnVirtualLine;

TEST(AnimationWindow, OpensNarrowedWithItsCaptionsAndNothingSent) {
    VudiOnVirtualLine v;
    const auto& ui = v.ui();
    EXPECT_EQ(v.window->windowTitle(), "Vudi");
    EXPECT_EQ(ui.Label3[0]->text(), "№ кадра");
    EXPECT_EQ(ui.Label3[1]->text(), "Ткадра,мс");
    EXPECT_EQ(ui.ComndPrev->text(), "<");
    EXPECT_EQ(ui.ComndNext->text(), ">");
    EXPECT_EQ(ui.ComndNowNext->text(), "|>");
    EXPECT_EQ(ui.ComndPUSK->text(), "Пуск");
    // The frame number stays blank until a command moves between frames, although frame 0 is
    // already the one being edited.
    EXPECT_EQ(ui.Label2->text(), "");
    EXPECT_EQ(ui.Label2->alignment(), Qt::AlignCenter);
    EXPECT_EQ(ui.Label2->frameShape(), QFrame::Box);
    EXPECT_EQ(ui.Label2->palette().color(QPalette::Window), platform::systemColor(9));

    ASSERT_TRUE(ui.Combo1->isEditable());
    EXPECT_EQ(ui.Combo1->currentText(), "100");
    QStringList items;
    for (int i = 0; i < ui.Combo1->count(); ++i) items << ui.Combo1->itemText(i);
    EXPECT_EQ(items, QStringList({"25", "50", "100", "200", "400"}));
    // The timer's interval must agree with the text in the box from the start, since only choosing
    // an item sets it later. The timer itself does not run yet.
    EXPECT_EQ(v.window->timer1().interval(), 100);
    EXPECT_FALSE(v.window->timer1().isActive());

    // Offscreen there is no frame: the outer width is the client width.
    EXPECT_EQ(v.window->frameGeometry().width(), v.twips.px(4060));
    // The layout is given in twips and the widgets in pixels, so expected sizes and positions go
    // through the same conversion instead of being written as pixel counts.
    EXPECT_EQ(v.window->height(), v.twips.px(2625));
    EXPECT_EQ(v.window->geometry().topLeft(), v.twips.point(10230, 7830));
    // Every control a user needs is inside the narrowed window.
    for (QWidget* w : std::initializer_list<QWidget*>{ui.ComndPrev, ui.ComndNext, ui.ComndNowNext, ui.ComndPUSK,
                                                      ui.Combo1, ui.Label2, ui.Label1[48]})
        EXPECT_LE(w->geometry().right(), v.window->width()) << w->metaObject()->className();

    EXPECT_FALSE(v.window->busy());
    EXPECT_EQ(v.device.transfers(), 0u);
    EXPECT_TRUE(v.line.recorder.of(platform::Wire::TXD).empty()) << "nothing is clocked before the first Пуск";
    // RTS and DTR are already on while TXD has recorded nothing: the port is open and its lines
    // are set before any data goes out.
    EXPECT_TRUE(v.line.port.levels().rts);
    EXPECT_TRUE(v.line.port.levels().dtr);
}

// The captions share one face, and each stays inside its control: a label's
// width, a button's border with a clear pixel between (the bar of "|>" is
// as tall as a line).
TEST(AnimationWindow, CaptionsShareOneFaceAndStayClearOfTheirBorders) {
    VudiOnVirtualLine v;
    const auto& ui = v.ui();
    for (QLabel* l : ui.Label3) {
        SCOPED_TRACE(l->text().toStdString());
        // QFont::toString covers family, size, weight and style together, so one comparison
        // catches a caption that differs in any of them.
        EXPECT_EQ(l->font().toString(), ui.Label3[0]->font().toString()) << "a caption set smaller than another";
        EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), l->width());
    }
    for (QPushButton* b : {ui.ComndPrev, ui.ComndNext, ui.ComndNowNext, ui.ComndPUSK}) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_EQ(b->font().toString(), ui.Label3[0]->font().toString());
        // The caption's ink: dark pixels inside the button's outline.
        const QImage shot = b->grab().toImage();
        // The box starts inside out, so the first dark pixel sets all four sides. If none is found
        // bottom stays at -1, below top, and the assertion after the loop fails.
        int top = shot.height(), bottom = -1, left = shot.width(), right = -1;
        // The two outer pixels on each side are skipped, so the button's outline is not taken for
        // ink.
        for (int y = 2; y < shot.height() - 2; ++y)
            for (int x = 2; x < shot.width() - 2; ++x)
                if (shot.pixelColor(x, y).lightness() < 110) {
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    left = std::min(left, x), right = std::max(right, x);
                }
        ASSERT_GE(bottom, top) << "no caption drawn";
        // Row 0 and the last row are the outline; one row clear inside it.
        EXPECT_GE(top, 3) << "the caption touches the top border";
        // In a button 20 pixels high the scan covers rows 2 to 17 and the ink must stay within 3
        // to 16. Ink in row 2 or 17 is therefore seen and reported, not missed.
        EXPECT_LE(bottom, shot.height() - 4) << "the caption touches the bottom border";
        EXPECT_GE(left, 3);
        EXPECT_LE(right, shot.width() - 4);
    }
}

TEST(AnimationWindow, EachLampLiesUnderItsClickCellAndShowsThroughIt) {
    VudiOnVirtualLine v;
    const auto& ui = v.ui();
    EXPECT_EQ(ui.Shape1->x0(), 240);
    for (int k = 0; k < panel::kCells; ++k) {
        SCOPED_TRACE(k);
        const QRect lamp = ui.Shape1->lampRect(k);
        // Cells run down each column first, at a pitch of 360 twips. Cell 24 is column 3, row 3,
        // so its lamp starts at x 240 + 1080 = 1320 and y 120 + 1080 = 1200. At 255 twips wide it
        // leaves 105 to the next lamp.
        EXPECT_EQ(lamp, v.twips.rect(240 + 360 * (k / 7), 120 + 360 * (k % 7), 255, 255));
        EXPECT_EQ(ui.Label1[k]->geometry(), lamp);
        // childAt returns the topmost widget at the point, so this also checks that the label is
        // stacked above the lamp panel that shares its place.
        EXPECT_EQ(v.window->childAt(lamp.center()), ui.Label1[k]) << "a click on the lamp reaches cell k";
        EXPECT_EQ(ui.Label1[k]->frameShape(), QFrame::NoFrame);
    }
    v.clickCell(24);
    const QImage shot = v.window->grab().toImage();
    EXPECT_EQ(shot.pixelColor(ui.Shape1->lampRect(24).center()), QColor(255, 255, 0));
    // Cell 23 is the lamp directly above 24 in the same column. It shows that one click lights one
    // lamp and that the label lets the dark colour through as well.
    EXPECT_EQ(shot.pixelColor(ui.Shape1->lampRect(23).center()), panel::PanelMirror::unlitColor());
}

TEST(AnimationWindow, TabOrderRunsFromPrevAndPrevHasTheFocus) {
    VudiOnVirtualLine v;
    const auto& ui = v.ui();
    EXPECT_EQ(v.window->focusWidget(), ui.ComndPrev);
    const std::vector<QWidget*> expected = {ui.ComndPrev, ui.ComndNext, ui.ComndPUSK, ui.ComndNowNext, ui.Combo1};
    std::vector<QWidget*> order;
    QWidget* w = ui.ComndPrev;
    // The focus chain is a ring through all the window's widgets, so those not in the expected
    // list are passed over. The test comes at the end of the loop because the walk starts on the
    // very widget that ends it.
    do {
        if (std::find(expected.begin(), expected.end(), w) != expected.end()) order.push_back(w);
        w = w->nextInFocusChain();
    } while (w != ui.ComndPrev && order.size() < expected.size());
    EXPECT_EQ(order, expected);
}

TEST(AnimationWindow, EditingCommandsShowTheFrameNumberAndTheFrame) {
    VudiOnVirtualLine v;
    const auto& ui = v.ui();
    auto& state = v.window->state();

    v.clickCell(0);
    v.clickCell(10);
    EXPECT_EQ(ui.Label2->text(), "") << "a cell click leaves the frame number alone";
    EXPECT_TRUE(ui.Shape1->isLit(0));
    EXPECT_TRUE(ui.Shape1->isLit(10));

    v.click(ui.ComndNext);
    EXPECT_EQ(ui.Label2->text(), "1");
    EXPECT_EQ(v.frameOnLamps(), 1) << "frame 1 as it was: empty";
    EXPECT_FALSE(ui.Shape1->isLit(0));

    // The first click goes from 1 back to 0, the second meets the clamp. Cell 10 must still be lit
    // afterwards, so stepping away and back kept the drawing.
    v.click(ui.ComndPrev);
    v.click(ui.ComndPrev);
    EXPECT_EQ(ui.Label2->text(), "0") << "clamped at 0";
    EXPECT_TRUE(ui.Shape1->isLit(10));

    v.click(ui.ComndNowNext);
    EXPECT_EQ(ui.Label2->text(), "1");
    EXPECT_EQ(state.frame(1), state.frame(0));
    EXPECT_TRUE(ui.Shape1->isLit(0) && ui.Shape1->isLit(10));

    // Frame 1 is now a copy of frame 0, so frame 0 serves as the record of how it looked before
    // the two toggles.
    v.clickCell(10);
    v.clickCell(10);
    EXPECT_EQ(state.frame(1), state.frame(0)) << "two clicks on a cell change nothing";
    EXPECT_EQ(ui.Label2->text(), "1");
    EXPECT_EQ(v.device.transfers(), 0u) << "editing alone sends nothing";
}

TEST(AnimationWindow, OnlyChoosingAListItemSetsThePeriod) {
    VudiOnVirtualLine v;
    QComboBox* combo = v.ui().Combo1;
    // Typed numbers, with and without Enter; "400" matches an item and is
    // the one an editable box would be tempted to pick.
    for (const char* typed : {"25", "400", "7"}) {
        SCOPED_TRACE(typed);
        // Cleared first, or the keys would be added to the text left by the previous round and the
        // comparison with typed would fail.
        combo->lineEdit()->clear();
        QTest::keyClicks(combo, typed);
        QTest::keyClick(combo, Qt::Key_Return);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Enter);
        EXPECT_EQ(combo->currentText(), typed);
        EXPECT_EQ(v.window->timer1().interval(), 100);
        // An editable QComboBox by default adds the typed text to its list on Return. The count
        // stays at 5 only if the window has turned that off.
        EXPECT_EQ(combo->count(), 5) << "typed text never becomes an item";
    }
    // The box still shows the typed 7 here, so this also checks that choosing an item works after
    // free text and replaces it.
    v.choosePeriod("200");
    EXPECT_EQ(v.window->timer1().interval(), 200);
    EXPECT_EQ(combo->currentText(), "200");
    v.choosePeriod("25");
    EXPECT_EQ(v.window->timer1().interval(), 25);
}

TEST(AnimationWindow, ClosingTheWindowDuringPlaybackClosesThePortAtOnce) {
    VudiOnVirtualLine v;
    v.drawFrames(2);
    v.at(0, [&] { v.click(v.ui().ComndPUSK); });
    // The close is put on the virtual clock at 57 ms, while playback started at 0 is under way.
    // The 500 ms given to runUntil is only an upper limit.
    v.closeAt(57 * VudiOnVirtualLine::ms);
    v.runUntil(500 * VudiOnVirtualLine::ms);
    EXPECT_TRUE(v.window->finished());
    EXPECT_FALSE(v.line.port.isOpen());
    // Guards the call to back() below and proves that playback had reached the panel before the
    // close.
    ASSERT_FALSE(v.latches.empty());
    // The byte on the wire finishes; no transfer starts after the close.
    EXPECT_LE(v.latches.back().time, 57 * VudiOnVirtualLine::ms + 2 * v.line.port.frameTime());
    // A byte begun just before the close may take one more frame time on the wire, so the last
    // change on TXD has to come by then.
    EXPECT_LE(v.line.recorder.of(platform::Wire::TXD).back().time,
              57 * VudiOnVirtualLine::ms + v.line.port.frameTime());
    // The clock stops soon after the close instead of running on to 500 ms, which shows that the
    // loop ended with the window.
    EXPECT_LT(v.now(), 60 * VudiOnVirtualLine::ms);
}
