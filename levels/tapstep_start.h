#pragma once
// A tap position chosen from the start (--position K), for unattended use:
// as if Option1(K) had been clicked as the window opened. Without it the
// window waits for a click, as it always has.

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;

namespace levels {

class TapstepWindow;

QList<QCommandLineOption> tapstepStartOptions();

// K of --position into `position` (-1 when it is not given). Returns the
// reason of a usage error (not one of 0 … 8, given twice), or an empty text.
QString readTapstepStart(const QCommandLineParser& parser, int& position);

void startTapstep(TapstepWindow& window, int position);

}  // namespace levels
