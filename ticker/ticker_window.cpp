#include "ticker/ticker_window.h"

#include <QPushButton>

#include "ticker/text_codes.h"

namespace ticker {
namespace {

// Layout in twips, client area.
constexpr int kClientWidth = 3945, kClientHeight = 2745;
constexpr int kClientLeft = 10230, kClientTop = 7830;
constexpr int kLampsX0 = 120;
constexpr int kButtonLeft = 2760, kButtonWidth = 855, kButtonHeight = 495;
constexpr int kStringTop = 120, kSymbolTop = 840;

}  // namespace

TickerWindow::TickerWindow(platform::SerialPort& port, platform::LoopSite site, std::unique_ptr<TextPrompt> prompt)
    : ProgramWindow(site),
      twips_(platform::Twips::forScreen()),
      prompt_(std::move(prompt)),
      Shape1_(new panel::PanelMirror(this, twips_, kLampsX0)),
      // Made in tab order: "Symbol" first, so it has the focus at start.
      Command1_(new QPushButton(QStringLiteral("Symbol"), this)),
      Command3_(new QPushButton(QStringLiteral("String"), this)),
      lamps_(*Shape1_, inbox()),
      line_(port, line().pump(), lamps_) {
    setWindowTitle(QStringLiteral("Lumatick"));
    twips_.setClientSize(*this, kClientWidth, kClientHeight);
    twips_.placeClientAt(*this, kClientLeft, kClientTop);
    Command3_->setGeometry(twips_.rect(kButtonLeft, kStringTop, kButtonWidth, kButtonHeight));
    Command1_->setGeometry(twips_.rect(kButtonLeft, kSymbolTop, kButtonWidth, kButtonHeight));
    setTabOrder(Command1_, Command3_);
    connect(Command1_, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command3_, &QPushButton::clicked, this, [this] { Command3_Click(); });

    // The scroll step runs from the moment the window exists, in every mode,
    // on the line's side.
    line_.Timer1 = line().pump().createTimer([this] { Timer1_Timer(); });
    // A text that waited for the end of a pass replaces the one shown there,
    // on the line's side; its columns are freed on the window's.
    line_.scan.onRetired([this](std::unique_ptr<panel::ContentSource> old) { freeOnWindow(std::move(old)); });
    line_.Timer1->setInterval(line_.scrolling.stepMs);
    line_.Timer1->start();

    // Load, in this order; nothing reaches the panel before the first command.
    line_.link.frame.rowFlags = {};
    BuildGlyphTable(line_.table);
    line_.link.open();

    Command1_->setFocus();
    show();
}

TickerWindow::~TickerWindow() = default;

void TickerWindow::step() {
    // A notification shown for a time ends at the end of the transfer in
    // progress once its time is up; the next content starts at column 0.
    if (line_.state.notices().notice()) display(line_.state.timeIs(line().pump().clock().now()));
    line_.scan.runColumn();
}

std::string TickerWindow::onPortLost(const platform::PortError& error) {
    // The scan has stopped itself. The port is gone for good: the window
    // stays for the user to close, its commands off.
    onWindow([this] {
        Command1_->setEnabled(false);
        Command3_->setEnabled(false);
    });
    return platform::lostPortMessage("panel", error, "The display has stopped",
                                     "close Lumatick and start it again once the device is back");
}

void TickerWindow::end() {
    line_.scan.stop();
    line_.Timer1->stop();
    line_.link.close();
}

void TickerWindow::display(std::unique_ptr<panel::ContentSource> content) {
    // The window may have closed, or the port failed, while the dialog was open.
    if (!content || finished() || hasLostPort()) return;
    freeOnWindow(line_.scan.start(std::move(content)));
    tellShown();
    // New content starts with a whole step at its offset 0, not the rest of a pause.
    if (line_.Timer1->interval() != line_.scrolling.stepMs) line_.Timer1->setInterval(line_.scrolling.stepMs);
}

void TickerWindow::Command1_Click() {
    // No transfer while the dialog is open: the line stays at the end of the
    // transfer in progress, Timer1 still ticking, until the entry is in.
    line().hold();
    symbolEntered(prompt_->ask(this, QStringLiteral("Input"), QStringLiteral("Input Symbol")));
    line().release();
}

void TickerWindow::Command3_Click() {
    line().hold();
    stringEntered(prompt_->ask(this, QStringLiteral("Ввод строки"), QStringLiteral("Введите строку")));
    line().release();
}

void TickerWindow::symbolEntered(const QString& entry) {
    handOver(platform::ContentKind::Shown,
             [this, upper = upperCased(entry)] { display(line_.state.upperCasedSymbolCommand(upper)); });
}

void TickerWindow::stringEntered(const QString& entry) {
    handOver(platform::ContentKind::Shown, [this, text = buildTickerText(line_.table, entry)] { displayText(text); });
}

void TickerWindow::displayText(std::shared_ptr<const TickerText> text) {
    TickerState::Replaced replaced = line_.state.stringCommand(std::move(text));
    freeOnWindow(std::move(replaced.previous));
    display(std::move(replaced.content));
}

bool TickerWindow::notifyEntered(const NoticeEntry& entry) {
    if (noticesInFlight_.load() >= NoticeQueue::kMaxWaiting) return false;
    ++noticesInFlight_;
    onLine([this, notice = std::make_shared<Notice>(prepareNotice(line_.table, entry))] {
        --noticesInFlight_;
        display(line_.state.notify(std::move(*notice), line().pump().clock().now()));
    });
    return true;
}

void TickerWindow::setScrolling(const ScrollSettings& settings) {
    onLine([this, settings] {
        line_.scrolling = settings;
        line_.Timer1->setInterval(line_.scrolling.stepMs);
    });
}

void TickerWindow::setDimming(const panel::Dimming& dimming) {
    onLine([this, dimming] { line_.scan.setDimming(dimming, line().pump().clock()); });
}

void TickerWindow::setBrightness(int percent) {
    onLine([this, percent] { line_.scan.setBrightness(percent); });
}

void TickerWindow::watchShown(std::function<void(const ShownNow&)> watcher) {
    shownWatcher_ = std::move(watcher);
    onLine([this] { tellShown(); });
}

void TickerWindow::tellShown() {
    // Rare (a command, a notification's start or end): told whether or not
    // anyone listens, which only the window's side knows.
    onWindow([this, shown = line_.state.shownNow()] {
        if (shownWatcher_) shownWatcher_(shown);
    });
}

void TickerWindow::Timer1_Timer() {
    std::unique_ptr<panel::ContentSource> next = line_.state.scrollStep(line().pump().clock().now());
    if (next) {
        display(std::move(next));
        return;
    }
    // The step that brings the first full character in lasts the pause
    // longer; changed inside its own tick, the timer keeps its phase.
    const bool pausing = line_.scrolling.pauseMs > 0 && line_.state.showsText() && line_.state.scrollOffset() == 7;
    const int interval = pausing ? line_.scrolling.stepMs + line_.scrolling.pauseMs : line_.scrolling.stepMs;
    if (line_.Timer1->interval() != interval) line_.Timer1->setInterval(interval);
    if (line_.scrolling.loops > 0 && !line_.loopsDone && line_.state.notices().basePasses() >= line_.scrolling.loops) {
        // Ends as closing the window does, from the window's side.
        line_.loopsDone = true;
        onWindow([this] { close(); });
    }
}

}  // namespace ticker
