/*
 * Waits in Qt's modal input dialog; Cancel yields a null QString, which isEmpty() cannot tell from
 * an accepted empty line.
 */
#include "ticker/text_prompt.h"

#include <QInputDialog>
#include <QLineEdit>

namespace ticker {

QString DialogPrompt::ask(QWidget* parent, const QString& title, const QString& prompt) {
    bool ok = false;
    QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, QString(), &ok);
    return ok ? text : QString();
}

}  // namespace ticker
