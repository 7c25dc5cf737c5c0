/*
 * Turns the command line into what the window shows first and how it scrolls. The caller registers
 * the options, has the line parsed, and passes the parser to readTickerStart, which fills a
 * TickerStart or returns the reason for refusing it. startTicker then applies that result to a
 * loaded window through the same entry points its dialogs use. A followed file or standard input
 * keeps feeding texts in that way afterwards.
 */
#include "ticker/ticker_start.h"

#include <QCommandLineParser>
#include <QStringList>

#include "ticker/ticker_window.h"

namespace ticker {
namespace {

// Names without dashes, as QCommandLineOption takes them; the messages add the "--". Registering
// and reading share these constants, so the two cannot drift apart.
const QString kSymbol = QStringLiteral("symbol");
const QString kText = QStringLiteral("text");
const QString kTextFile = QStringLiteral("text-file");
const QString kScrollMs = QStringLiteral("scroll-ms");
const QString kPauseMs = QStringLiteral("pause-ms");
const QString kLoops = QStringLiteral("loops");

// A whole number in [low, high], or the reason it is not.
QString readNumber(const QCommandLineParser& parser, const QString& name, qint64 low, qint64 high, qint64& value) {
    // An absent option leaves `value` alone, so the caller's initial value serves as the default.
    if (!parser.isSet(name)) return {};
    if (parser.values(name).size() > 1) return QStringLiteral("--%1 is given more than once").arg(name);
    bool ok = false;
    const qint64 v = parser.value(name).toLongLong(&ok);
    // toLongLong also clears `ok` for empty text and for numbers too large for 64 bits, so neither
    // passes as 0. For --scroll-ms, 19 is refused and 20 accepted.
    if (!ok || v < low || v > high)
        return QStringLiteral("--%1 takes a whole number from %2 to %3, not '%4'")
            .arg(name)
            .arg(low)
            .arg(high)
            .arg(parser.value(name));
    value = v;
    return {};
}

}  // namespace

// The limits and the default quoted in these texts are written by hand; readTickerStart holds the
// ones that apply, so change both together.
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
        {kScrollMs, QStringLiteral("Move the text one column on every N ms (20 to 1000; 100 by default)."),
         QStringLiteral("N")},
        {kPauseMs, QStringLiteral("Hold the first full character of the text N ms longer before scrolling on."),
         QStringLiteral("N")},
        {kLoops, QStringLiteral("End (status 0) once the text has scrolled through N times."), QStringLiteral("N")},
    };
}

QString readTickerStart(const QCommandLineParser& parser, TickerStart& start) {
    QStringList given;
    // Repeats are refused before conflicts. "--symbol A --text B" leaves two names in `given`,
    // which the message joins as "--symbol and --text".
    for (const QString& name : {kSymbol, kText, kTextFile}) {
        const QStringList values = parser.values(name);
        if (values.size() > 1) return QStringLiteral("--%1 is given more than once").arg(name);
        if (values.size() == 1) given << QStringLiteral("--") + name;
    }
    if (given.size() > 1)
        return QStringLiteral("%1 each say what to show from the start; give one of them").arg(given.join(" and "));
    if (parser.isSet(kSymbol)) {
        // Replaces the whole struct before the value is checked, so `start` may be changed even
        // when a reason is returned.
        start = {TickerStart::Mode::Symbol, parser.value(kSymbol), {}};
        if (start.value.isEmpty()) return QStringLiteral("--symbol needs a character");
    } else if (parser.isSet(kText)) {
        // An empty text is accepted: its padding alone makes three blank characters, which scroll.
        start = {TickerStart::Mode::Text, parser.value(kText), {}};
    } else if (parser.isSet(kTextFile)) {
        start = {TickerStart::Mode::TextFile, parser.value(kTextFile), {}};
        if (start.value.isEmpty()) return QStringLiteral("--text-file needs a file name, or - for standard input");
    }
    qint64 stepMs = ScrollSettings::kDefaultStepMs, pauseMs = 0, loops = 0;
    // All three are read before the loop begins; the first reason in this order is returned.
    for (const QString& why :
         {readNumber(parser, kScrollMs, 20, 1000, stepMs), readNumber(parser, kPauseMs, 0, 3'600'000, pauseMs),
          readNumber(parser, kLoops, 1, qint64(1) << 40, loops)})
        if (!why.isEmpty()) return why;
    if (loops > 0 && start.mode == TickerStart::Mode::Symbol)
        return QStringLiteral("--loops counts passes of a scrolling text; --symbol stands still");
    // The narrowing is lossless within the limits above: step and pause together reach at most
    // 3,601,000, which fits an int. Zero loops means the option was absent, since 1 is the least
    // accepted.
    start.scrolling = {int(stepMs), int(pauseMs), std::uint64_t(loops)};
    return {};
}

void startTicker(TickerWindow& window, const TickerStart& start, platform::EventPump& pump,
                 const ProblemHandler& onProblem, int stdinFd) {
    // Holds the window by reference, so whatever keeps this callback must not outlive the window.
    auto show = [&window](const QString& text) { window.stringEntered(text); };
    window.setScrolling(start.scrolling);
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
