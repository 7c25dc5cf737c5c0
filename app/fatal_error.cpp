#include "app/fatal_error.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

namespace app {
namespace {

// On stderr in the style of every other line there, "lumatick: the panel
// can no longer…": a sentence shown in a dialog starts in lower case after
// the program's name (a device or a name in capitals stays as it is).
QString afterColon(const QString& message) {
    if (message.size() > 1 && message[0].isUpper() && message[1].isLower())
        return message.front().toLower() + message.mid(1);
    return message;
}

void toStderr(const QString& program, const QString& message) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(afterColon(message)));
    std::fflush(stderr);
}

// Headless runs (offscreen tests, CI) have nobody to answer a dialog.
bool canAsk() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() != QLatin1String("offscreen");
}

}  // namespace

QString properName(const QString& program) {
    if (program.isEmpty()) return program;
    return program.front().toUpper() + program.mid(1);
}

void reportError(const QString& program, const QString& message) {
    toStderr(program, message);
    if (canAsk()) QMessageBox::critical(nullptr, properName(program), message);
}

PortChoice askInsteadOfPort(const QString& program, const QString& message, bool offerWithoutPanel) {
    toStderr(program, message);
    if (!canAsk()) return PortChoice::Quit;
    QMessageBox box(QMessageBox::Critical, properName(program), message);
    box.setInformativeText(
        offerWithoutPanel
            ? QStringLiteral("Vudi can go on without the panel: the frames are drawn, played on the window's lamps, "
                             "saved and exported as usual, and nothing is sent. Or it can drive the simulated "
                             "hardware instead of the port.")
            : QStringLiteral("%1 can drive the simulated hardware instead of the port.").arg(properName(program)));
    QPushButton* withoutPanel = nullptr;
    if (offerWithoutPanel)
        withoutPanel = box.addButton(QStringLiteral("&Edit without the panel"), QMessageBox::AcceptRole);
    QPushButton* simulated = box.addButton(QStringLiteral("Use the &simulated hardware"), QMessageBox::AcceptRole);
    QPushButton* quit = box.addButton(QStringLiteral("&Quit"), QMessageBox::RejectRole);
    // Pressed blindly, the dialog does what it always did: the program ends.
    box.setEscapeButton(quit);
    box.setDefaultButton(quit);
    box.exec();
    if (withoutPanel && box.clickedButton() == withoutPanel) return PortChoice::WithoutPanel;
    if (box.clickedButton() == simulated) return PortChoice::SimulatedHardware;
    return PortChoice::Quit;
}

}  // namespace app
