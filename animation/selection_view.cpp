#include "animation/selection_view.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace animation {

SelectionView::SelectionView(QWidget& owner)
    : QWidget(&owner, Qt::Tool | Qt::WindowDoesNotAcceptFocus | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      owner_(owner),
      label_(new QLabel(this)) {
    // A title bar without buttons: it comes and goes with the selection.
    setWindowTitle(QStringLiteral("Selection"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    // Wide enough for the longest range, so that it never changes size.
    label_->setText(QStringLiteral("Frames 1000–1000 selected"));
    label_->setMinimumWidth(label_->sizeHint().width());
    hide();
}

void SelectionView::showRange(const FrameRange& range) {
    if (range.count() <= 1) {
        hide();
        return;
    }
    label_->setText(QStringLiteral("Frames %1–%2 selected").arg(range.first).arg(range.last));
    if (isHidden()) {
        adjustSize();
        placeBelowOwner();
        show();
    }
}

QString SelectionView::shownText() const { return isVisible() ? label_->text() : QString(); }

void SelectionView::placeBelowOwner() {
    // Below the owner's frame, or above it where the screen ends first.
    const QRect owner = owner_.frameGeometry();
    QPoint at(owner.left(), owner.bottom() + 8);
    if (const QScreen* screen = owner_.screen()) {
        const QRect free = screen->availableGeometry();
        const QSize size = frameGeometry().size();
        if (at.y() + size.height() > free.bottom()) at.setY(std::max(free.top(), owner.top() - size.height() - 8));
        at.setX(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() - size.width())));
    }
    move(at);
}

}  // namespace animation
