#pragma once
// The panel programs' --brightness and --quiet-hours (Lumatick and Vudi).

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include "panel/dimming.h"

class QCommandLineParser;

namespace app {

QList<QCommandLineOption> dimmingOptions();
// Returns the reason of a usage error, or an empty text.
QString readDimming(const QCommandLineParser& parser, panel::Dimming& dimming);

}  // namespace app
