#pragma once
#include <QString>

namespace app {

// A failure shown to the user: one line on stderr ("lumatick: …") and, when
// a screen is there, a dialog with the same text, titled with the program's
// proper name ("Lumatick").
void reportError(const QString& program, const QString& message);

// The program's proper name, as its window and its dialogs are titled.
QString properName(const QString& program);

// What a user can do when the port named at start cannot be opened.
enum class PortChoice { Quit, SimulatedHardware, WithoutPanel };

// Says why the port cannot be opened (stderr, and a dialog when a screen is
// there) and offers what can be done instead: "Use the simulated hardware",
// for Vudi also "Edit without the panel" (`offerWithoutPanel`), and "Quit",
// which Escape chooses. With no screen to ask on (headless runs), Quit.
PortChoice askInsteadOfPort(const QString& program, const QString& message, bool offerWithoutPanel);

}  // namespace app
