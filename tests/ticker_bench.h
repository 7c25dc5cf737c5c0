#pragma once
// Lumatick on a virtual line with the simulated panel hanging on it, its
// dialogs answered by a script and the loop's reports of a lost port kept.

#include <QApplication>
#include <QPushButton>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "line_recorder.h"
#include "platform/program_loop.h"
#include "qt_test_app.h"
#include "sim/panel_device.h"
#include "ticker/text_prompt.h"
#include "ticker/ticker_window.h"

namespace testing_support {

inline QApplication& tickerApp() { return qtTestApp(); }

// Answers the dialogs in order; an exhausted script cancels.
struct ScriptedPrompt final : ticker::TextPrompt {
    QString ask(QWidget*, const QString& title, const QString& prompt) override {
        asked.emplace_back(title, prompt);
        if (answers.empty()) return {};
        QString a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<QString> answers;
    std::vector<std::pair<QString, QString>> asked;  // title, prompt
};

struct TickerBench {
    using Latch = sim::PanelDevice::Latch;

    explicit TickerBench(platform::SimulatedPortOptions options = {}) : line(options) {
        tickerApp();
        line.port.attach(&device);
        device.onLatch = [this](const Latch& l) {
            latches.push_back(l);
            if (onLatch) onLatch(l);
        };
        auto scripted = std::make_unique<ScriptedPrompt>();
        prompt = scripted.get();
        window = std::make_unique<ticker::TickerWindow>(line.port, line.pump, std::move(scripted));
    }

    // The user presses "Symbol" (or "String") at time t and types `entry`.
    void symbolAt(platform::Nanos t, const QString& entry) { pressAt(t, window->command1(), entry); }
    void stringAt(platform::Nanos t, const QString& entry) { pressAt(t, window->command3(), entry); }
    void pressAt(platform::Nanos t, QPushButton* button, const QString& entry) {
        line.pump.at(t, [this, button, entry] {
            pressedAt.push_back(now());
            prompt->answers.push_back(entry);
            button->click();
        });
    }

    void runUntil(platform::Nanos t) {
        platform::runProgramUntil(line.pump, *window, t,
                                  [this](const std::string& m) { portLostReports.push_back(m); });
    }
    platform::Nanos now() { return line.pump.clock().now(); }
    // A column's time on the wire: 14 frames.
    platform::Nanos columnTime() const { return 14 * line.port.frameTime(); }

    // The rows a glyph puts in column c, as bits.
    std::uint8_t glyphRows(int code, int column) const {
        return static_cast<std::uint8_t>(window->glyphTable()(code, column));
    }

    VirtualLine line;
    sim::PanelDevice device;
    std::vector<Latch> latches;
    std::function<void(const Latch&)> onLatch;
    std::vector<std::string> portLostReports;
    std::vector<platform::Nanos> pressedAt;  // when each press was handled, inside some drain
    ScriptedPrompt* prompt = nullptr;
    std::unique_ptr<ticker::TickerWindow> window;
};

}  // namespace testing_support
