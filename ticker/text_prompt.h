#pragma once
// The modal text-input dialog of the two commands, behind an interface so
// that tests can answer it. A cancelled dialog gives empty text.

#include <QString>

class QWidget;

namespace ticker {

class TextPrompt {
public:
    virtual ~TextPrompt() = default;
    // Asks with no default text; returns when the dialog has closed.
    virtual QString ask(QWidget* parent, const QString& title, const QString& prompt) = 0;
};

class DialogPrompt final : public TextPrompt {
public:
    QString ask(QWidget* parent, const QString& title, const QString& prompt) override;
};

}  // namespace ticker
