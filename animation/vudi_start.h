#pragma once
// Playback from the start (--play), for unattended use: as if "Пуск" had
// been pressed as the window opened. Without it the window waits for the
// press, as it always has.

#include <QCommandLineOption>
#include <QList>

class QCommandLineParser;

namespace animation {

class VudiWindow;

QList<QCommandLineOption> vudiStartOptions();

// Whether --play is given. There is nothing to get wrong; the form matches
// the other programs' start options.
QString readVudiStart(const QCommandLineParser& parser, bool& play);

// Once the frames are loaded: playback starts with frames 0 … editFrame.
void startVudi(VudiWindow& window, bool play);

}  // namespace animation
