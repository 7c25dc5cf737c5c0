#include "sim/companion_window.h"

#include <QAction>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace sim {
namespace {

constexpr int kGap = 8;
// Shown anyway if the program's window is never exposed (a window manager
// that starts it minimised, say).
constexpr int kShowAnywayMs = 2000;

// Where a window of outer size `outer` fits beside `program` on `screen`:
// right of it, else left, else below, else above; never over it.
QPoint besidePosition(const QRect& program, QSize outer, const QRect& screen) {
    auto clampY = [&](int y) { return std::max(screen.top(), std::min(y, screen.bottom() + 1 - outer.height())); };
    auto clampX = [&](int x) { return std::max(screen.left(), std::min(x, screen.right() + 1 - outer.width())); };
    const QPoint candidates[] = {
        {program.right() + 1 + kGap, clampY(program.top())},
        {program.left() - kGap - outer.width(), clampY(program.top())},
        {clampX(program.left()), program.bottom() + 1 + kGap},
        {clampX(program.left()), program.top() - kGap - outer.height()},
    };
    for (const QPoint& p : candidates) {
        const QRect r(p, outer);
        if (screen.contains(r) && !r.intersects(program)) return p;
    }
    return candidates[0];  // off the screen in part, but clear of the program
}

class Companion final : public QObject {
public:
    Companion(QWidget& device, QWidget& program, const QString& what)
        : QObject(&device), device_(device), program_(&program) {
        device.setWindowTitle(program.windowTitle() + QString::fromUtf8(" — ") + what);
        action_ = new QAction(QString("Show the %1").arg(what), &program);
        action_->setShortcut(showDeviceWindowKeys());
        action_->setShortcutContext(Qt::WindowShortcut);
        program.addAction(action_);
        program.setContextMenuPolicy(Qt::ActionsContextMenu);
        connect(action_, &QAction::triggered, this, &Companion::bringBack);

        QWindow* native = program.windowHandle();
        if (native && native->isExposed()) {
            placeAndShow();
            return;
        }
        if (native) native->installEventFilter(this);
        QTimer::singleShot(kShowAnywayMs, this, [this] {
            if (!shownOnce_) placeAndShow();
        });
    }
    ~Companion() override { delete action_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The program's window is exposed once it has its place (and, under
        // a window manager, its frame); anything it does to its own size
        // on that same event comes first.
        if (event->type() == QEvent::Expose && !shownOnce_ && program_ && program_->windowHandle() == watched &&
            program_->windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                if (!shownOnce_) placeAndShow();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void placeAndShow() {
        shownOnce_ = true;
        if (program_) {
            const QRect frame = program_->frameGeometry(), client = program_->geometry();
            // The device window gets the same frame as the program's.
            const QSize outer = device_.size() + (frame.size() - client.size());
            const QScreen* screen = program_->screen();
            const QRect free = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);
            device_.move(besidePosition(frame, outer, free));
        }
        // The program's window keeps the focus: a key pressed at start goes
        // to its first control, not to the device it drives.
        device_.setAttribute(Qt::WA_ShowWithoutActivating, !bringingBack_);
        device_.show();
    }
    void bringBack() {
        if (device_.isHidden()) {
            bringingBack_ = true;
            placeAndShow();
            bringingBack_ = false;
        } else if (device_.isMinimized()) {
            device_.showNormal();
        }
        device_.raise();
        device_.activateWindow();
    }

    QWidget& device_;
    QPointer<QWidget> program_;
    QPointer<QAction> action_;
    bool shownOnce_ = false;
    bool bringingBack_ = false;
};

}  // namespace

void showBeside(QWidget& deviceWindow, QWidget& programWindow) {
    new Companion(deviceWindow, programWindow, deviceWindow.windowTitle());
}

}  // namespace sim
