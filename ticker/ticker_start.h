#pragma once
// What Lumatick shows from its start when the command line asks for it, for
// unattended use: a symbol, a text, or the text of a file that is followed
// as it changes ("-": the lines of standard input). Without these options
// it waits for the first command, as it always has.

#include <unistd.h>

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include "platform/loop/event_pump.h"
#include "ticker/text_feed.h"
#include "ticker/ticker_window.h"

class QCommandLineParser;

namespace ticker {

struct TickerStart {
    enum class Mode { Waiting, Symbol, Text, TextFile };
    Mode mode = Mode::Waiting;
    QString value;  // the entry, or the file's path
    ScrollSettings scrolling;
};

QList<QCommandLineOption> tickerStartOptions();

// Reads the options of tickerStartOptions() from a parsed line into `start`.
// Returns the reason of a usage error (options that contradict each other, a
// missing value), or an empty text.
QString readTickerStart(const QCommandLineParser& parser, TickerStart& start);

// On the loaded window, as if entered in its dialog. A followed file, or
// standard input (`stdinFd`), then belongs to the window; its trouble goes to
// `onProblem`.
void startTicker(TickerWindow& window, const TickerStart& start, platform::EventPump& pump,
                 const ProblemHandler& onProblem, int stdinFd = STDIN_FILENO);

}  // namespace ticker
