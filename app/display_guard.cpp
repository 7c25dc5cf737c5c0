/*
 * Replaces the toolkit's message handler for the life of one guard and sorts what arrives: a fatal
 * message prints a prepared line and ends the process, the others queue up until the destructor
 * replays them in order. The state is static, so guards must not overlap.
 */
#include "app/display_guard.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace app {
namespace {

struct Held {
    QtMsgType type;
    std::string category;
    QString text;
};

// The message handler is a plain function: its state is the one guard's.
QtMessageHandler previous = nullptr;
std::vector<Held>* held = nullptr;
QByteArray failureLine;

void guardHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // _Exit() runs no destructors, so the held messages are dropped and the toolkit never reaches
    // its abort.
    if (type == QtFatalMsg) {
        std::fputs(failureLine.constData(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    held->push_back({type, context.category ? context.category : "default", text});
}

}  // namespace

QString noDisplayMessage(const QString& noDisplayHint) {
    // With both variables set, DISPLAY is the one named.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const QString name = qEnvironmentVariable(variable);
        if (!name.isEmpty()) return QStringLiteral("cannot open display '%1'").arg(name);
    }
    return noDisplayHint;
}

DisplayGuard::DisplayGuard(const QString& program, const QString& noDisplayHint) {
    failureLine = (program + QStringLiteral(": ") + noDisplayMessage(noDisplayHint) + QLatin1Char('\n')).toLocal8Bit();
    held = new std::vector<Held>;
    previous = qInstallMessageHandler(guardHandler);
}

DisplayGuard::~DisplayGuard() {
    // Restored before the replay, so that a message raised meanwhile is not appended to the vector
    // being walked.
    qInstallMessageHandler(previous);
    for (const Held& m : *held) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
        if (previous)
            previous(m.type, context, m.text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(m.type, context, m.text)));
    }
    delete held;
    held = nullptr;
}

}  // namespace app
