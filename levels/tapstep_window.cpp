#include "levels/tapstep_window.h"

#include <QButtonGroup>
#include <QRadioButton>

#include "levels/tap_drawing_view.h"

namespace levels {

TapstepWindow::TapstepWindow(platform::SerialPort& port, platform::LoopSite site, std::size_t outputQueueBytes,
                             platform::Twips twips)
    : ProgramWindow(site),
      twips_(twips),
      output_(port, line().pump(), outputQueueBytes),
      view_(new TapDrawingView(drawing_, twips_, this)),
      group_(new QButtonGroup(this)) {
    setWindowTitle("Tapstep");
    twips_.setClientSize(*this, kClientWidth, kClientHeight);
    view_->setGeometry(rect());

    group_->setExclusive(true);
    QWidget* previous = nullptr;
    for (int k = 0; k < LevelTable::kPositions; ++k) {
        auto* b = new QRadioButton("Option1", this);
        b->setObjectName(QString("Option1_%1").arg(k));
        const TwipsRect r = optionRect(k);
        b->setGeometry(twips_.rect(r.left, r.top, r.width, r.height));
        // The button is a small opaque square, as a control window is: the
        // caption falls outside it and only the round mark shows; the tap
        // line is hidden behind it and seems to pass through.
        b->setAutoFillBackground(true);
        group_->addButton(b, k);
        if (previous) setTabOrder(previous, b);
        previous = b;
        options_[k] = b;
    }
    // Only a click (or Space, or an arrow key, which moves the choice) selects
    // a position. The focus that lands on Option1(0) when the window opens
    // chooses nothing: nothing is sent that the user did not choose.
    connect(group_, &QButtonGroup::idClicked, this, [this](int k) { Option1_Click(k); });

    output_.open();
    show();
}

void TapstepWindow::Option1_Click(int k) {
    drawing_.moveTap(k);
    view_->update();
    level_ = Level::ofPosition(k);
    if (watchLevel_) watchLevel_(level_);
    handOver(platform::ContentKind::Shown, [this, k] {
        // A lost port stays lost: the output does not start again on it.
        if (!hasLostPort()) output_.select(k);
    });
}

void TapstepWindow::setLevel(Level level) {
    if (hasLostPort()) return;  // the output has stopped for good
    const int k = level.nearestPosition();
    options_.at(k)->setChecked(true);
    drawing_.moveTap(k);
    view_->update();
    level_ = level;
    if (watchLevel_) watchLevel_(level_);
    // Levels from standard input faster than bytes go out: the newest wins.
    handOver(platform::ContentKind::Shown, [this, level] {
        if (!hasLostPort()) output_.selectLevel(level);
    });
}

void TapstepWindow::step() { output_.step(); }

std::string TapstepWindow::onPortLost(const platform::PortError& error) {
    // The output has stopped for good. The window stays, its positions off
    // as Lumatick's commands are: a click that moved the tap would look like
    // a level the line no longer carries.
    onWindow([this] {
        for (QRadioButton* b : options_) b->setEnabled(false);
    });
    return platform::lostPortMessage("line", error, "The output has stopped",
                                     "close Tapstep and start it again once the device is back");
}

void TapstepWindow::end() { output_.close(); }

}  // namespace levels
