/*
 * Defines the play option, reads it, and starts playback by clicking the window's own button.
 */
#include "animation/vudi_start.h"

#include <QCommandLineParser>
#include <QPushButton>

#include "animation/vudi_window.h"

namespace animation {
namespace {

const QString kPlay = QStringLiteral("play");

}  // namespace

QList<QCommandLineOption> vudiStartOptions() {
    return {{kPlay, QStringLiteral("Start playback at once, as pressing \"Пуск\" does.")}};
}

QString readVudiStart(const QCommandLineParser& parser, bool& play) {
    play = parser.isSet(kPlay);
    return {};
}

void startVudi(VudiWindow& window, bool play) {
    // The click toggles, so playback must still be stopped here, or it would end.
    if (play) window.controls().ComndPUSK->click();
}

}  // namespace animation
