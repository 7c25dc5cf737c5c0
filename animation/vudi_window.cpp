#include "animation/vudi_window.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "platform/system_colors.h"

namespace animation {
namespace {

// Where the lamps stand in the layout, and where they move at load: under
// the click cells, so each lamp shows through its cell.
constexpr int kLampsLaidOutX0 = 3960;
constexpr int kLampsX0 = 240;
constexpr int kCellLeft = 240, kCellTop = 120, kCellPitch = 360, kCellSize = 255;
// Narrowing the window cuts off the area right of the buttons, where the
// lamps stood in the layout.
constexpr int kOuterWidth = 4060;
constexpr const char* kPeriods[] = {"25", "50", "100", "200", "400"};
constexpr const char* kStart = "Пуск";
constexpr const char* kStop = "Стоп";

// One face for all the captions: the window's own, shrunk in half points
// until every caption fits its control, so that none is set smaller than
// another. The layout was drawn for a narrow 8-point face. A label needs its
// caption's width; a button needs a whole line's height inside its border,
// with a pixel to spare on either side, or a tall glyph (the bar of "|>")
// touches the border.
QFont captionFont(QFont f, std::initializer_list<QLabel*> labels, std::initializer_list<QPushButton*> buttons) {
    if (f.pointSizeF() <= 0) f.setPointSizeF(QFontInfo(f).pointSizeF());
    auto fits = [&](const QFont& font) {
        const QFontMetrics fm(font);
        for (const QLabel* l : labels)
            if (fm.horizontalAdvance(l->text()) > l->width() || fm.height() > l->height()) return false;
        for (const QPushButton* b : buttons) {
            QStyleOptionButton option;
            option.initFrom(b);
            const QRect inside =
                b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b).adjusted(0, 1, 0, -1);
            if (fm.horizontalAdvance(b->text()) > inside.width() || fm.height() > inside.height()) return false;
        }
        return true;
    };
    while (f.pointSizeF() > 6 && !fits(f)) f.setPointSizeF(f.pointSizeF() - 0.5);
    return f;
}

}  // namespace

void ClickCell::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pressed_ = true;
    e->accept();
}

void ClickCell::mouseReleaseEvent(QMouseEvent* e) {
    // A click is a press and a release on the same cell.
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    e->accept();
    if (click) emit clicked();
}

VudiWindow::VudiWindow(platform::SerialPort& port, platform::EventPump& pump, const platform::Twips& twips)
    : twips_(twips), link_(port, pump) {
    timer1_ = pump.createTimer([this] { Timer1_Timer(); });
    timer1_->setInterval(kInitialPeriodMs);
    buildControls();
    load();
    show();
    c_.ComndPrev->setFocus();
}

VudiWindow::~VudiWindow() = default;

void VudiWindow::buildControls() {
    setWindowTitle("Vudi");
    twips_.setClientSize(*this, 7320, 2625);
    twips_.placeClientAt(*this, 10230, 7830);

    // The lamps first, so that the cells lie on top of them.
    c_.Shape1 = new panel::PanelMirror(this, twips_, kLampsLaidOutX0);
    for (int k = 0; k < panel::kCells; ++k) {
        auto* cell = new ClickCell(this);
        cell->setGeometry(twips_.rect(kCellLeft + kCellPitch * (k / panel::kRows),
                                      kCellTop + kCellPitch * (k % panel::kRows), kCellSize, kCellSize));
        cell->setFrameStyle(QFrame::Box | QFrame::Plain);
        cell->setAutoFillBackground(false);
        connect(cell, &ClickCell::clicked, this, [this, k] { Label1_Click(k); });
        c_.Label1[k] = cell;
    }

    auto label = [this](const char* text, QRect r) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(r);
        return l;
    };
    c_.Label3[0] = label("№ кадра", twips_.rect(3000, 0, 855, 255));
    c_.Label2 = label("", twips_.rect(3000, 240, 615, 255));
    c_.Label2->setFrameStyle(QFrame::Box | QFrame::Plain);
    c_.Label2->setAlignment(Qt::AlignCenter);
    c_.Label2->setAutoFillBackground(true);
    QPalette pal = c_.Label2->palette();
    pal.setColor(QPalette::Window, platform::systemColor(9));
    c_.Label2->setPalette(pal);
    c_.Label3[1] = label("Ткадра,мс", twips_.rect(2880, 1440, 855, 255));

    auto button = [this](const char* text, QRect r, void (VudiWindow::*handler)()) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setGeometry(r);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    c_.ComndPrev = button("<", twips_.rect(2880, 720, 375, 375), &VudiWindow::ComndPrev_Click);
    c_.ComndNext = button(">", twips_.rect(3360, 600, 375, 255), &VudiWindow::ComndNext_Click);
    c_.ComndNowNext = button("|>", twips_.rect(3360, 960, 375, 255), &VudiWindow::ComndNowNext_Click);

    c_.Combo1 = new PeriodBox(this);
    c_.Combo1->setGeometry(twips_.rect(2880, 1800, 855, 315));
    connect(c_.Combo1, &PeriodBox::itemChosen, this, &VudiWindow::Combo1_Click);

    c_.ComndPUSK = button(kStart, twips_.rect(2880, 2160, 855, 375), &VudiWindow::ComndPUSK_Click);

    setFont(
        captionFont(font(), {c_.Label3[0], c_.Label3[1]}, {c_.ComndPrev, c_.ComndNext, c_.ComndNowNext, c_.ComndPUSK}));

    setTabOrder(c_.ComndPrev, c_.ComndNext);
    setTabOrder(c_.ComndNext, c_.ComndPUSK);
    setTabOrder(c_.ComndPUSK, c_.ComndNowNext);
    setTabOrder(c_.ComndNowNext, c_.Combo1);
}

void VudiWindow::load() {
    // AnimationState starts with editFrame 0 and every frame empty.
    link_.frame.rowFlags = {};
    c_.Shape1->setX0(kLampsX0);
    for (ClickCell* cell : c_.Label1) cell->setFrameStyle(QFrame::NoFrame);
    twips_.keepOuterWidth(*this, kOuterWidth);
    link_.open();
    // The text is set before the items, and adding the first item would
    // otherwise replace it with "25".
    for (const char* p : kPeriods) c_.Combo1->addItem(p);
    c_.Combo1->setCurrentIndex(-1);
    c_.Combo1->setEditText(QString::number(kInitialPeriodMs));
}

void VudiWindow::redraw(int f) { c_.Shape1->redraw(state_.frame(f)); }

void VudiWindow::showFrameNumber(int f) { c_.Label2->setText(QString::number(f)); }

// The frame number and the lamps follow the frame being edited.
void VudiWindow::showEditFrame() {
    showFrameNumber(state_.editFrame());
    redraw(state_.editFrame());
}

void VudiWindow::Label1_Click(int k) {
    state_.toggleCell(k);
    redraw(state_.editFrame());
}

void VudiWindow::ComndNext_Click() {
    state_.nextFrame();
    showEditFrame();
}

void VudiWindow::ComndPrev_Click() {
    state_.previousFrame();
    showEditFrame();
}

void VudiWindow::ComndNowNext_Click() {
    state_.newFrameAsCopy();
    showEditFrame();
}

void VudiWindow::ComndPUSK_Click() {
    state_.startStop();
    if (state_.playing()) {
        timer1_->start();
        c_.ComndPUSK->setText(QString::fromUtf8(kStop));
    } else {
        timer1_->stop();
        c_.ComndPUSK->setText(QString::fromUtf8(kStart));
    }
    // A lost port has been reported once; starting the scan again would only
    // fail and report it again on every press. Playback goes on on the lamps.
    if (portLost_) return;
    scan_.start(std::make_unique<panel::FunctionContent>([this](int c) { return state_.playbackRows(c); }, false));
}

void VudiWindow::Timer1_Timer() {
    const int shown = state_.frameStep();
    showFrameNumber(shown);
    redraw(shown);
}

void VudiWindow::Combo1_Click(int index) {
    bool ok = false;
    const int ms = c_.Combo1->itemText(index).toInt(&ok);
    if (ok && ms > 0) timer1_->setInterval(ms);
}

void VudiWindow::step() { scan_.runColumn(); }

std::string VudiWindow::portLost(const platform::PortError& error) {
    // The scan has stopped; the frames and the editor stay as they are, and
    // Пуск plays on the lamps alone. A new start would begin with empty
    // frames, so the user is told so rather than sent to restart.
    portLost_ = true;
    return platform::lostPortMessage("panel", error, "The panel has stopped",
                                     "the frames drawn so far are kept and can still be edited and played here "
                                     "(a new start of Vudi, once the device is back, begins with empty frames)");
}

void VudiWindow::end() {
    scan_.stop();
    timer1_->stop();
    link_.close();
}

}  // namespace animation
