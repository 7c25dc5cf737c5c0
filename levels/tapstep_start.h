#pragma once
// Tapstep's start, for unattended use: a tap position (--position K), as if
// Option1(K) had been clicked as the window opened; or a level between the
// positions (--level P), or levels read from standard input one a line
// (--level -). Without either the window waits for a click, as it always has.

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "levels/level_shaper.h"

class QCommandLineParser;

namespace levels {

class TapstepWindow;

struct TapstepStart {
    int position = -1;           // -1: not given
    std::optional<Level> level;  // --level P
    bool levelsFromStdin = false;
};

QList<QCommandLineOption> tapstepStartOptions();

// The start options into `start`. Returns the reason of a usage error (not
// one of 0 … 8, not a level, given twice, both given), or an empty text.
QString readTapstepStart(const QCommandLineParser& parser, TapstepStart& start);

// A line of standard input that is not a level goes to `onProblem` and changes nothing.
void startTapstep(TapstepWindow& window, const TapstepStart& start,
                  const std::function<void(const QString&)>& onProblem = {}, int stdinFd = 0);

}  // namespace levels
