#pragma once
// Lumatick's window: the lamps, "String" and "Symbol", Timer1, and the port.
// The scan belongs to the program loop (step() sends one column); the
// buttons only hand it new content, so a second command can never start a
// second scan.
//
// The line's side owns the port, the scan, the ticker's state and Timer1,
// whose scroll step changes what the scan reads: it ticks on the line's
// clock, whatever the window is doing. The window's side owns the buttons,
// the dialogs and the lamp grid, which it repaints from the scan's picture.

#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "panel/panel_link.h"
#include "panel/panel_mirror.h"
#include "panel/scan_lamps.h"
#include "panel/scan_loop.h"
#include "platform/loop/event_pump.h"
#include "platform/qt/program_window.h"
#include "platform/qt/twips.h"
#include "platform/serial/serial_port.h"
#include "ticker/glyph_table.h"
#include "ticker/text_prompt.h"
#include "ticker/ticker_state.h"

class QPushButton;

namespace ticker {

// How a text scrolls, from the command line.
struct ScrollSettings {
    static constexpr int kDefaultStepMs = 100;
    int stepMs = kDefaultStepMs;  // Timer1's interval: one column on per step
    int pauseMs = 0;              // the first full character stands this much longer
    std::uint64_t loops = 0;      // > 0: the program ends after this many passes of the base text
};

class TickerWindow final : public platform::ProgramWindow {
    Q_OBJECT
public:
    // Loads the window: row flags cleared, glyph table built, then the port
    // opened (RTS and DTR up, nothing sent). Throws PortError.
    TickerWindow(platform::SerialPort& port, platform::LoopSite site, std::unique_ptr<TextPrompt> prompt);
    ~TickerWindow() override;

    bool busy() const override { return line_.scan.running(); }
    void step() override;

    // The handlers, named after their controls. The buttons' run on the
    // window's side; Timer1's on the line's.
    void Command1_Click();  // Symbol
    void Command3_Click();  // String
    void Timer1_Timer();    // scroll step

    // What the commands do once their dialog has closed with `entry`; also
    // the start from the command line, a followed file and standard input.
    // Called on the window's side, where the text's columns are built; the
    // new content reaches the scan at the end of the transfer in progress,
    // replacing one that has not yet (a feed faster than the panel: the
    // newest wins). The one way to give Lumatick something to show.
    void symbolEntered(const QString& entry);
    void stringEntered(const QString& entry);
    // A notification over the text or symbol shown (see NoticeQueue), from
    // any feed; at the end of the transfer in progress, like the commands.
    // Its columns are built here, on the window's side. False (and left out)
    // while as many as the notice queue keeps waiting have not reached the
    // line yet (it is held by a dialog, or far behind).
    bool notifyEntered(const NoticeEntry& entry);
    // From the window's side, before or while the scan runs.
    void setScrolling(const ScrollSettings& settings);
    void setDimming(const panel::Dimming& dimming);
    void setBrightness(int percent);
    // `watcher` is told, on the window's side, what the panel shows from
    // now on and whenever that changes (a command, a notification's start
    // or end), whatever fed it.
    void watchShown(std::function<void(const ShownNow&)> watcher);

    // The line's side: read it there, or once the line has stopped.
    const TickerState& state() const { return line_.state; }
    const GlyphTable& glyphTable() const { return line_.table; }
    const platform::Timer& timer1() const { return *line_.Timer1; }
    const ScrollSettings& scrolling() const { return line_.scrolling; }
    // The window's side.
    const panel::PanelMirror& mirror() const { return *Shape1_; }
    QPushButton* command1() const { return Command1_; }
    QPushButton* command3() const { return Command3_; }

private:
    // Everything the next transfer reads, and the timer that changes it: the
    // line's side alone touches it (its thread, or the window's when the two
    // share one).
    struct LineSide {
        LineSide(platform::SerialPort& port, platform::EventPump& pump, panel::ScanLamps& lamps)
            : link(port, pump), state(table), scan(link, &lamps) {}
        panel::PanelLink link;  // MSComm1 and CommOut
        GlyphTable table;       // built at load, then only read
        TickerState state;
        panel::ScanLoop scan;
        std::unique_ptr<platform::Timer> Timer1;
        ScrollSettings scrolling;
        bool loopsDone = false;
    };

    void end() override;
    std::string onPortLost(const platform::PortError& error) override;
    void display(std::unique_ptr<panel::ContentSource> content);
    void displayText(std::shared_ptr<const TickerText> text);
    // The line's side: what is shown now, to the watcher (see watchShown).
    void tellShown();

    // The window's side: the controls, the dialogs, the lamps the scan paints.
    platform::Twips twips_;
    std::unique_ptr<TextPrompt> prompt_;
    panel::PanelMirror* Shape1_;
    QPushButton* Command1_;
    QPushButton* Command3_;
    panel::ScanLamps lamps_;  // painted on the line's side, shown on the window's
    std::function<void(const ShownNow&)> shownWatcher_;
    // Notifications handed to the line and not yet taken by it.
    std::atomic<std::size_t> noticesInFlight_{0};
    LineSide line_;
};

}  // namespace ticker
