#pragma once
// Lumatick on a virtual line with the simulated panel hanging on it, its
// dialogs answered by a script.

#include <QPushButton>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "program_on_line.h"
#include "ticker/text_prompt.h"
#include "ticker/ticker_window.h"

namespace testing_support {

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

class TickerBench : public PanelProgramOnLine {
public:
    explicit TickerBench(sim::SimulatedPortOptions options = {}) : PanelProgramOnLine(options) {
        auto scripted = std::make_unique<ScriptedPrompt>();
        prompt = scripted.get();
        window = std::make_unique<ticker::TickerWindow>(line.port, line.pump, std::move(scripted));
    }
    platform::ProgramWindow& program() override { return *window; }

    // The user presses "Symbol" (or "String") at time t and types `entry`.
    void symbolAt(Nanos t, const QString& entry) { pressAt(t, window->command1(), entry); }
    void stringAt(Nanos t, const QString& entry) { pressAt(t, window->command3(), entry); }
    void pressAt(Nanos t, QPushButton* button, const QString& entry) {
        at(t, [this, button, entry] {
            pressedAt.push_back(now());
            prompt->answers.push_back(entry);
            button->click();
        });
    }

    // The rows a glyph puts in column c, as bits.
    std::uint8_t glyphRows(int code, int column) const {
        return static_cast<std::uint8_t>(window->glyphTable()(code, column));
    }

    std::vector<Nanos> pressedAt;  // when each press was handled, inside some drain
    ScriptedPrompt* prompt = nullptr;
    std::unique_ptr<ticker::TickerWindow> window;
};

}  // namespace testing_support
