// Vudi against what a user can type into the period box (the device going
// away under the scan: badinput_unplug_test.cpp).

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "animation_fixture.h"

using platform::Nanos;
using testing_support::VudiOnVirtualLine;

namespace {

constexpr Nanos ms = platform::kMillisecond;

struct Typed {
    const char* name;
    QString text;
};

std::vector<Typed> typedTexts() {
    return {
        {"not a number", QStringLiteral("abc")},
        {"zero", QStringLiteral("0")},
        {"negative", QStringLiteral("-5")},
        {"beyond int", QStringLiteral("99999999999")},
        {"fraction", QStringLiteral("25.5")},
        {"leading space", QStringLiteral(" 25")},
        {"empty", QString()},
        {"an item's text", QStringLiteral("400")},
        {"very long", QString(1000, QChar(u'9'))},
    };
}

// How the typing ends: a key in the field, or the focus leaving the box
// (Tab, a click on ">" or on "Пуск"), which an editable box takes as the
// end of an edit and would match against the list.
enum class Ending { None, Return, Enter, Tab, Escape, ClickNext, ClickStart };
const Ending kEndings[] = {Ending::None,   Ending::Return,    Ending::Enter,     Ending::Tab,
                           Ending::Escape, Ending::ClickNext, Ending::ClickStart};

// The user clears the field, types, and ends the typing one way or another.
void typeInto(VudiOnVirtualLine& v, const QString& text, Ending ending) {
    QComboBox* combo = v.ui().Combo1;
    combo->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClick(combo->lineEdit(), Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(combo->lineEdit(), text);
    switch (ending) {
        case Ending::None: break;
        case Ending::Return: QTest::keyClick(combo, Qt::Key_Return); break;
        case Ending::Enter: QTest::keyClick(combo->lineEdit(), Qt::Key_Enter, Qt::KeypadModifier); break;
        case Ending::Tab: QTest::keyClick(combo->lineEdit(), Qt::Key_Tab); break;
        case Ending::Escape: QTest::keyClick(combo->lineEdit(), Qt::Key_Escape); break;
        case Ending::ClickNext: v.click(v.ui().ComndNext); break;
        case Ending::ClickStart: v.click(v.ui().ComndPUSK); break;
    }
}

}  // namespace

TEST(BadInputVudi, TypedPeriodTextNeverChangesThePeriodOnlyAListItemDoes) {
    VudiOnVirtualLine v;
    v.activate();
    QComboBox* combo = v.ui().Combo1;
    for (const Typed& t : typedTexts())
        for (Ending ending : kEndings) {
            SCOPED_TRACE(std::string(t.name) + ", ending " + std::to_string(int(ending)));
            typeInto(v, t.text, ending);
            if (ending == Ending::ClickStart) v.click(v.ui().ComndPUSK);  // and stop again
            ASSERT_EQ(combo->hasFocus(), ending < Ending::Tab || ending == Ending::Escape);
            EXPECT_EQ(v.window->timer1().interval(), 100);
            EXPECT_FALSE(v.window->timer1().isActive()) << "typing starts nothing";
            EXPECT_EQ(combo->count(), 5) << "typed text never becomes an item";
            if (ending != Ending::Escape && t.text.size() < 100) {
                EXPECT_EQ(combo->currentText(), t.text) << "the text stays as typed";
            }
        }
    // A very long text set at once: a paste of 100,000 characters.
    combo->lineEdit()->setText(QString(100'000, QChar(u'7')));
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(v.window->timer1().interval(), 100);
    EXPECT_EQ(combo->count(), 5);

    v.choosePeriod("50");
    EXPECT_EQ(v.window->timer1().interval(), 50);
    EXPECT_EQ(combo->currentText(), "50");
}

// The same texts while playing: the panel keeps its 100 ms frames.
TEST(BadInputVudi, TypedPeriodTextWhilePlayingKeepsTheFramePeriod) {
    VudiOnVirtualLine v;
    v.activate();
    v.drawFrames(3);
    v.at(0, [&] { v.click(v.ui().ComndPUSK); });
    Nanos t = 130 * ms;
    for (const Typed& typed : typedTexts())
        for (Ending ending : kEndings) {
            // A click on ">" is followed by one on "<", so the loop keeps its
            // three frames; "Пуск" would stop the playback this test watches.
            if (ending == Ending::ClickStart) continue;
            v.at(t, [&v, typed, ending] {
                typeInto(v, typed.text, ending);
                if (ending == Ending::ClickNext) v.click(v.ui().ComndPrev);
            });
            t += 7 * ms;
        }
    const Nanos end = t + 300 * ms;
    v.runUntil(end);
    const auto shown = v.panelFrames(0);
    ASSERT_GE(shown.size(), std::size_t(end / (100 * ms)) - 1);
    for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
        SCOPED_TRACE("frame shown #" + std::to_string(i));
        EXPECT_EQ(shown[i].frame, int(i % 3));
        // A tick is handled in the drain of the transfer under way; the next
        // column carries the new frame.
        EXPECT_GE(shown[i].from, Nanos(i) * 100 * ms);
        EXPECT_LE(shown[i].from, Nanos(i) * 100 * ms + 3 * ms);
    }
    EXPECT_EQ(v.window->timer1().interval(), 100);
    EXPECT_EQ(v.device.badTransfers(), 0u);
}
