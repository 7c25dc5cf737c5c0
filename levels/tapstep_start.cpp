#include "levels/tapstep_start.h"

#include <QCommandLineParser>
#include <QRadioButton>

#include "levels/level_table.h"
#include "levels/tapstep_window.h"

namespace levels {
namespace {

const QString kPosition = QStringLiteral("position");

}  // namespace

QList<QCommandLineOption> tapstepStartOptions() {
    return {{kPosition,
             QStringLiteral("Choose tap position K (0 … 8) at the start, as a click on its button does, and send "
                            "its byte from then on."),
             QStringLiteral("K")}};
}

QString readTapstepStart(const QCommandLineParser& parser, int& position) {
    position = -1;
    const QStringList values = parser.values(kPosition);
    if (values.isEmpty()) return {};
    if (values.size() > 1) return QStringLiteral("--position is given more than once");
    // One digit and nothing else: " 3", "+3", "03" and "3.0" are not positions.
    const QString& k = values.front();
    if (k.size() != 1 || k[0] < u'0' || k[0] >= QChar(u'0' + LevelTable::kPositions))
        return QStringLiteral("--position takes one of 0 … %1, not '%2'").arg(LevelTable::kPositions - 1).arg(k);
    position = k[0].unicode() - u'0';
    return {};
}

void startTapstep(TapstepWindow& window, int position) {
    if (position >= 0) window.Option1(position)->click();
}

}  // namespace levels
