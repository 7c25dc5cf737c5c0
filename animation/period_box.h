#pragma once
// Vudi's period box: an editable combo box whose text is never taken as a
// period. Only an item chosen from its list reports a period.

#include <QComboBox>

namespace animation {

class PeriodBox final : public QComboBox {
    Q_OBJECT
public:
    explicit PeriodBox(QWidget* parent = nullptr);

signals:
    // An item of the list was chosen: clicked in the list, or picked there
    // with the keyboard.
    void itemChosen(int index);

protected:
    void focusOutEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool losingFocus_ = false;
};

}  // namespace animation
