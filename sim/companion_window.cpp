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
// How long the device window follows the program's window after it first
// shows (the program's window may still be fitted onto the screen).
constexpr int kFollowMs = 4000;

// Where a window of outer size `outer` fits beside `program` on `screen`:
// right of it, else left, else below, else above; never over it while there
// is room beside it.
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
    // A screen too small for both side by side: on the screen all the same,
    // where it covers the least of the program's window.
    QPoint best;
    long long leastCovered = -1;
    for (const QPoint& p : candidates) {
        const QPoint on(clampX(p.x()), clampY(p.y()));
        const QRect covered = QRect(on, outer) & program;
        const long long area = covered.isEmpty() ? 0 : (long long)covered.width() * covered.height();
        if (leastCovered < 0 || area < leastCovered) {
            leastCovered = area;
            best = on;
        }
    }
    return best;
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
        // The program's window may still be moved onto the screen, or placed
        // anew by the window manager, in its first moments: the device window
        // follows it until the user could have moved either.
        if (event->type() == QEvent::Move && following_ && program_ && watched == program_.data() &&
            device_.isVisible())
            QTimer::singleShot(0, this, [this] {
                if (following_) place();
            });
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
        place();
        // The program's window keeps the focus: a key pressed at start goes
        // to its first control, not to the device it drives.
        device_.setAttribute(Qt::WA_ShowWithoutActivating, !bringingBack_);
        device_.show();
        if (!followedOnce_ && program_) {
            followedOnce_ = true;
            following_ = true;
            program_->installEventFilter(this);
            QTimer::singleShot(kFollowMs, this, [this] { following_ = false; });
        }
    }
    void place() {
        if (program_) {
            const QRect frame = program_->frameGeometry(), client = program_->geometry();
            // The device window gets the same frame as the program's.
            const QSize outer = device_.size() + (frame.size() - client.size());
            const QScreen* screen = program_->screen();
            const QRect free = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);
            device_.move(besidePosition(frame, outer, free));
        }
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
    bool followedOnce_ = false;
    bool following_ = false;
};

}  // namespace

void showBeside(QWidget& deviceWindow, QWidget& programWindow) {
    new Companion(deviceWindow, programWindow, deviceWindow.windowTitle());
}

}  // namespace sim
