#pragma once
// The command line every program shares. With no arguments a program drives
// COM1, as it always has.

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QCommandLineParser;

namespace app {

// A program's own part of the command line: its options and positional
// arguments, for the parser and for --help, and what takes their values once
// the line has parsed (before the window toolkit starts, so that its usage
// errors too need no display).
struct ProgramOptions {
    struct Positional {
        QString name, description, syntax;
    };
    QList<QCommandLineOption> options;
    QList<Positional> positional;  // at most this many arguments; more are a usage error
    // Returns the reason of a usage error (options that contradict each
    // other, a value out of range), or an empty text.
    std::function<QString(const QCommandLineParser&)> read;
};

struct CommandLine {
    QString port = QStringLiteral("COM1");
    QString tracePath;  // empty: no trace
    QString mqtt;       // the broker's URL, read; empty: not on the network
    QString mqttCa;     // mqtts: a certificate authority of one's own
    QString mqttPasswordFile;
};

struct CommandLineOutcome {
    std::optional<CommandLine> run;  // set: start the program with these options
    int exitCode = 0;                // otherwise: exit with this status…
    QString output;                  // …after printing this (stdout for 0, stderr otherwise)
};

// A port name is taken as text here and read by openPort(), which refuses a
// bad one as a usage error too (usageErrorOutcome).
// `arguments` includes the program name first, as QCoreApplication::arguments().
CommandLineOutcome parseCommandLine(const QStringList& arguments, const QString& programName,
                                    const QString& description, const ProgramOptions& own = {});

// Exit status 2 and "PROGRAM: WHY" with a pointer to --help.
CommandLineOutcome usageErrorOutcome(const QString& programName, const QString& why);

}  // namespace app
