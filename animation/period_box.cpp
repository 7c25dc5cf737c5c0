#include "animation/period_box.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace animation {

PeriodBox::PeriodBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // A typed period must neither become an item nor pick one.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    installEventFilter(this);
    lineEdit()->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!losingFocus_) emit itemChosen(index);
    });
}

void PeriodBox::focusOutEvent(QFocusEvent* e) {
    // An editable box takes the focus leaving it (Tab, a click on a button,
    // another window) as the end of an edit, picks the item whose text was
    // typed and reports it as activated; that is typing, not a choice.
    losingFocus_ = true;
    QComboBox::focusOutEvent(e);
    losingFocus_ = false;
}

bool PeriodBox::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the text field would do the same as the focus leaving it.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return QComboBox::eventFilter(watched, event);
}

}  // namespace animation
