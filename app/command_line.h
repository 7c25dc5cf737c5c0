#pragma once
// The command line every program shares. With no arguments a program drives
// COM1, as it always has.

#include <QString>
#include <QStringList>
#include <optional>

namespace app {

struct CommandLine {
    QString port = QStringLiteral("COM1");
    QString tracePath;  // empty: no trace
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
                                    const QString& description);

// Exit status 2 and "PROGRAM: WHY" with a pointer to --help.
CommandLineOutcome usageErrorOutcome(const QString& programName, const QString& why);

}  // namespace app
