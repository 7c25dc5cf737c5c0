#include "animation/vudi_dialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

namespace animation {
namespace {

bool onScreen() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

const char kOpenFilter[] =
    "Vudi animations (*.vudi);;Pictures as frames (*.png *.gif *.bmp *.jpg *.jpeg *.ppm *.pgm *.pbm *.xpm *.xbm);;"
    "All files (*)";

}  // namespace

QString DesktopDialogs::openFileName(QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, "Open", folder, kOpenFilter);
}

QString DesktopDialogs::saveFileName(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, "Save", suggested, "Vudi animations (*.vudi)");
}

QString DesktopDialogs::exportFileName(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, "Export", suggested,
                                        "C header (*.h);;Frames side by side (*.png);;Animated GIF (*.gif)");
}

QMessageBox* makeRestoreQuestion(QWidget* parent, const QString& question) {
    auto* box = new QMessageBox(QMessageBox::Question, "Restore frames", question, QMessageBox::NoButton, parent);
    QPushButton* restore = box->addButton("Restore", QMessageBox::AcceptRole);
    QPushButton* discard = box->addButton("Discard", QMessageBox::DestructiveRole);
    box->setDefaultButton(restore);
    box->setEscapeButton(discard);
    return box;
}

RestoreAnswer DesktopDialogs::askRestore(QWidget* parent, const QString& question) {
    if (!onScreen()) {
        std::fprintf(stderr, "vudi: %s\nvudi: not asked without a screen; the frames wait for the next start.\n",
                     qPrintable(question));
        return RestoreAnswer::NotAnswered;
    }
    QMessageBox* box = makeRestoreQuestion(parent, question);
    box->exec();
    const auto role = box->buttonRole(box->clickedButton());
    delete box;
    if (role == QMessageBox::AcceptRole) return RestoreAnswer::Restore;
    if (role == QMessageBox::DestructiveRole) return RestoreAnswer::Discard;
    return RestoreAnswer::NotAnswered;
}

bool DesktopDialogs::confirmReplace(QWidget* parent, const QString& question) {
    // Without a screen nobody could answer; the command came from the
    // command line or a test, which asked for it.
    if (!onScreen()) return true;
    QMessageBox box(QMessageBox::Warning, "Vudi", question, QMessageBox::NoButton, parent);
    QPushButton* replace = box.addButton("Open", QMessageBox::AcceptRole);
    QPushButton* keep = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == replace;
}

void DesktopDialogs::showError(QWidget* parent, const QString& message) {
    std::fprintf(stderr, "vudi: %s\n", qPrintable(message));
    std::fflush(stderr);
    if (onScreen()) QMessageBox::warning(parent, "Vudi", message);
}

}  // namespace animation
