#include "ticker/ticker_start.h"

#include <QCommandLineParser>
#include <QStringList>

#include "ticker/ticker_window.h"

namespace ticker {
namespace {

const QString kSymbol = QStringLiteral("symbol");
const QString kText = QStringLiteral("text");
const QString kTextFile = QStringLiteral("text-file");

}  // namespace

QList<QCommandLineOption> tickerStartOptions() {
    return {
        {kSymbol, QStringLiteral("Show CH standing still from the start, as if entered after \"Symbol\"."),
         QStringLiteral("CH")},
        {kText, QStringLiteral("Scroll TEXT from the start, as if entered after \"String\"."), QStringLiteral("TEXT")},
        {kTextFile,
         QStringLiteral("Scroll the text of the UTF-8 file PATH (line breaks as spaces), and start again with the "
                        "new text whenever the file changes; - reads lines from standard input, each new line "
                        "replacing the text."),
         QStringLiteral("PATH")},
    };
}

QString readTickerStart(const QCommandLineParser& parser, TickerStart& start) {
    QStringList given;
    for (const QString& name : {kSymbol, kText, kTextFile}) {
        const QStringList values = parser.values(name);
        if (values.size() > 1) return QStringLiteral("--%1 is given more than once").arg(name);
        if (values.size() == 1) given << QStringLiteral("--") + name;
    }
    if (given.size() > 1)
        return QStringLiteral("%1 each say what to show from the start; give one of them").arg(given.join(" and "));
    if (parser.isSet(kSymbol)) {
        start = {TickerStart::Mode::Symbol, parser.value(kSymbol)};
        if (start.value.isEmpty()) return QStringLiteral("--symbol needs a character");
    } else if (parser.isSet(kText)) {
        start = {TickerStart::Mode::Text, parser.value(kText)};
    } else if (parser.isSet(kTextFile)) {
        start = {TickerStart::Mode::TextFile, parser.value(kTextFile)};
        if (start.value.isEmpty()) return QStringLiteral("--text-file needs a file name, or - for standard input");
    }
    return {};
}

void startTicker(TickerWindow& window, const TickerStart& start, platform::EventPump& pump,
                 const ProblemHandler& onProblem, int stdinFd) {
    auto show = [&window](const QString& text) { window.stringEntered(text); };
    switch (start.mode) {
        case TickerStart::Mode::Waiting: break;
        case TickerStart::Mode::Symbol: window.symbolEntered(start.value); break;
        case TickerStart::Mode::Text: window.stringEntered(start.value); break;
        case TickerStart::Mode::TextFile:
            // Children of the window: they go when it goes, before the pump.
            if (start.value == QStringLiteral("-"))
                new LineFeed(stdinFd, show, onProblem, &window);
            else
                new TextFileFollower(start.value, pump, show, onProblem, TextFileFollower::kPollMs, &window);
            break;
    }
}

}  // namespace ticker
