/*
 * Shows Vudi's dialogs through Qt and turns what the user picks into plain values for the caller.
 * Questions, option forms and error boxes first check whether the platform is the offscreen one;
 * there they open no window and return a fixed answer instead, while the three file name dialogs
 * make no such check. Every dialog is modal, so a call returns only once its window has closed.
 * The objects hold no state of their own: starting values come in as arguments, and a cancelled
 * dialog leaves them unchanged.
 */
#include "animation/vudi_dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstdio>

#include "animation/frame_store.h"

namespace animation {
namespace {

// Only the platform plugin named "offscreen" counts as having no screen; any other name lets the
// dialogs open.
bool onScreen() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

// Everything that opens together first: a picture or a byte export opens as
// frames just as an animation opens.
const char kOpenFilter[] =
    "Vudi animations, pictures and exports (*.vudi *.png *.gif *.bmp *.jpg *.jpeg *.ppm *.pgm *.pbm *.xpm *.xbm "
    "*.h *.json *.py);;"
    "Vudi animations (*.vudi);;Pictures as frames (*.png *.gif *.bmp *.jpg *.jpeg *.ppm *.pgm *.pbm *.xpm *.xbm);;"
    "Vudi's byte exports (*.h *.json *.py);;All files (*)";

// A frame number, 0 … the last frame of the store.
QSpinBox* frameNumberBox(QDialog& dialog, int value) {
    auto* box = new QSpinBox(&dialog);
    // The range has to come before the value: a new QSpinBox accepts 0 to 99, so a value of 150
    // set first would be cut to 99 and stay there.
    box->setRange(0, FrameStore::kLastFrame);
    box->setValue(value);
    return box;
}

// Two choices, one under the other, the first or the second checked.
QWidget* twoChoices(QDialog& dialog, const QString& first, const QString& second, bool secondChecked,
                    QRadioButton*& secondButton) {
    // Radio buttons with the same parent exclude each other, so each pair gets a widget of its
    // own. With the dialog as their parent, the three pairs of the export options would form one
    // group and only one of the six buttons could be checked.
    auto* box = new QWidget(&dialog);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* a = new QRadioButton(first, box);
    // Only the second button goes back to the caller: one of the two is always checked, so its
    // state alone tells the choice.
    secondButton = new QRadioButton(second, box);
    (secondChecked ? secondButton : a)->setChecked(true);
    column->addWidget(a);
    column->addWidget(secondButton);
    return box;
}

}  // namespace

QString DesktopDialogs::openFileName(QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, "Open", folder, kOpenFilter);
}

// The name comes back as it was typed or picked; VudiFiles::saveAs adds .vudi when it has no
// suffix.
QString DesktopDialogs::saveFileName(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, "Save", suggested, "Vudi animations (*.vudi)");
}

// The filter text is also the key by which exportFileName finds the format again, so each text
// must be unique. Two entries end in *.png and differ only in the words before it. The list is
// built on the first call and lives until the program ends, so references to it stay valid.
const std::vector<ExportType>& exportTypes() {
    static const std::vector<ExportType> types{
        {"Animated GIF (*.gif)", ExportFormat::Gif},
        {"Lamps in a grid (*.png)", ExportFormat::LampGrid},
        {"One pixel a cell, 7 x 7 a frame (*.png)", ExportFormat::Cells},
        {"C header (*.h)", ExportFormat::Header},
        {"JSON, the frames as bytes (*.json)", ExportFormat::Json},
        {"Python list (*.py)", ExportFormat::Python},
        {"Vudi animation (*.vudi)", ExportFormat::AnimationFile},
    };
    return types;
}

QString DesktopDialogs::exportFileName(QWidget* parent, const QString& suggested, ExportFormat& format) {
    QFileDialog dialog(parent, "Export", suggested);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList filters;
    for (const ExportType& t : exportTypes()) {
        // The default suffix is set here for the type offered first, because the connection below
        // acts only when the user picks another filter.
        filters << t.filter;
        if (t.format == format) dialog.setDefaultSuffix(suffixOf(t.format));
    }
    dialog.setNameFilters(filters);
    // A filter can be selected only after the list of filters has been set.
    for (const ExportType& t : exportTypes())
        if (t.format == format) dialog.selectNameFilter(t.filter);
    // A name typed without a suffix gets the chosen type's.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        for (const ExportType& t : exportTypes())
            if (filter == t.filter) dialog.setDefaultSuffix(suffixOf(t.format));
    });
    // Leaving here on cancel keeps the caller's format as it came in; it is written only once a
    // name has been accepted.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    // The file name does not decide the format here, only the selected filter does.
    // VudiFiles::exportWithDialog then compares the two and settles a suffix that differs.
    for (const ExportType& t : exportTypes())
        if (dialog.selectedNameFilter() == t.filter) format = t.format;
    return dialog.selectedFiles().first();
}

// Builds the box without running it. The caller runs it, and deletes it or leaves that to the
// parent. askRestore tells the buttons apart by their roles, so a change of role here changes the
// answer there.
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
        // Not the same as Discard: VudiFiles::offerRecovery releases the copy on this answer and
        // keeps it for a later start.
        return RestoreAnswer::NotAnswered;
    }
    QMessageBox* box = makeRestoreQuestion(parent, question);
    box->exec();
    // The role is read before the box is deleted, as the buttons go with it. When the box closes
    // without a button clicked, the role matches neither case below and the result is NotAnswered.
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
    // Return and Escape both keep the frames; only a deliberate choice of Open replaces them.
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == replace;
}

void DesktopDialogs::showError(QWidget* parent, const QString& message) {
    // The line goes to stderr before the box opens, since the box blocks until somebody closes it.
    std::fprintf(stderr, "vudi: %s\n", qPrintable(message));
    std::fflush(stderr);
    if (onScreen()) QMessageBox::warning(parent, "Vudi", message);
}

CloseAnswer DesktopDialogs::askBeforeClosing(QWidget* parent, const QString& question) {
    if (!onScreen()) {
        // Nobody could answer: the window closes, as asked, and says what is lost.
        std::fprintf(stderr, "vudi: %s\nvudi: not asked without a screen; closed without saving.\n",
                     qPrintable(question));
        return CloseAnswer::CloseWithoutSaving;
    }
    QMessageBox box(QMessageBox::Warning, "Vudi", question, QMessageBox::NoButton, parent);
    QPushButton* save = box.addButton(QMessageBox::Save);
    QPushButton* discard = box.addButton("Close without saving", QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) return CloseAnswer::Save;
    if (box.clickedButton() == discard) return CloseAnswer::CloseWithoutSaving;
    // Whatever is not clearly Save or Close without saving keeps the window open.
    return CloseAnswer::Cancel;
}

std::optional<DurationChoice> DesktopDialogs::askDuration(QWidget* parent, const DurationChoice& offered) {
    if (!onScreen()) return std::nullopt;
    QDialog dialog(parent);
    dialog.setWindowTitle("Frame duration");
    auto* form = new QFormLayout(&dialog);
    QSpinBox* first = frameNumberBox(dialog, offered.first);
    QSpinBox* last = frameNumberBox(dialog, offered.last);
    auto* ms = new QSpinBox(&dialog);
    ms->setRange(kShortestDurationMs, kLongestDurationMs);
    ms->setSuffix(" ms");
    // A duration of 0 means the frame period and is shown by the check box, so the number box
    // starts at 100 ms then, ready for when the user clears the check.
    ms->setValue(offered.ms > 0 ? offered.ms : 100);
    auto* period = new QCheckBox("Shown for the frame period", &dialog);
    period->setChecked(offered.ms == 0);
    // Set by hand, because the check box got its state before the connection below existed and its
    // signal was missed.
    ms->setEnabled(offered.ms != 0);
    QObject::connect(period, &QCheckBox::toggled, ms, [ms](bool on) { ms->setEnabled(!on); });
    form->addRow("From frame", first);
    form->addRow("To frame", last);
    form->addRow("Duration", ms);
    form->addRow(period);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The two numbers may be entered in either order: from 12 to 5 gives first 5 and last 12. A
    // checked frame period overrides the number of milliseconds and returns 0.
    return DurationChoice{std::min(first->value(), last->value()), std::max(first->value(), last->value()),
                          period->isChecked() ? 0 : ms->value()};
}

std::optional<TextChoice> DesktopDialogs::askText(QWidget* parent) {
    if (!onScreen()) return std::nullopt;
    QDialog dialog(parent);
    dialog.setWindowTitle("Text");
    auto* form = new QFormLayout(&dialog);
    auto* text = new QLineEdit(&dialog);
    auto* scroll = new QRadioButton("Scrolling, one column a frame", &dialog);
    auto* characters = new QRadioButton("One character a frame", &dialog);
    // Both buttons are children of the dialog and so exclude each other; with one checked from the
    // start, there is always a layout to return.
    scroll->setChecked(true);
    form->addRow("Text", text);
    form->addRow(scroll);
    form->addRow(characters);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The text is passed on as typed, and an empty one is not refused here.
    return TextChoice{text->text(), scroll->isChecked() ? TextLayout::Scroll : TextLayout::CharacterPerFrame};
}

std::optional<FrameRange> DesktopDialogs::askFrames(QWidget* parent, const FrameRange& offered) {
    if (!onScreen()) return std::nullopt;
    QDialog dialog(parent);
    dialog.setWindowTitle("Select frames");
    auto* form = new QFormLayout(&dialog);
    QSpinBox* first = frameNumberBox(dialog, offered.first);
    QSpinBox* last = frameNumberBox(dialog, offered.last);
    form->addRow("From frame", first);
    form->addRow("To frame", last);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return rangeBetween(first->value(), last->value());
}

std::optional<ExportOptions> DesktopDialogs::askExportOptions(QWidget* parent, const ExportOptions& offered,
                                                              int playingTo) {
    // Without a screen nobody could answer: the options offered.
    if (!onScreen()) return offered;
    QDialog dialog(parent);
    dialog.setWindowTitle("Export options");
    auto* form = new QFormLayout(&dialog);
    // twoChoices fills these in with the second button of each pair; they are read after the
    // dialog is accepted.
    QRadioButton *stored = nullptr, *rows = nullptr, *msb = nullptr;
    form->addRow("Frames", twoChoices(dialog, QString("The frames that play (0 … frame %1)").arg(playingTo),
                                      "Every stored frame", offered.frames == ExportFrames::Stored, stored));
    form->addRow("Bytes",
                 twoChoices(dialog, "A byte per column, row 0 (top) in bit 0 or 7",
                            "A byte per row, column 0 (left) in bit 0 or 7", offered.layout == ByteLayout::Rows, rows));
    form->addRow("Bit order",
                 twoChoices(dialog, "lsb: the top row or left column in bit 0",
                            "msb: the top row or left column in bit 7", offered.bitOrder == BitOrder::Msb, msb));
    auto* invert = new QCheckBox("Inverted: a bit is set where the lamp is dark (LEDs wired active-low)", &dialog);
    invert->setChecked(offered.invert);
    form->addRow(invert);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // Only the label changes; the button keeps its accepting role, so the connection below still
    // works.
    buttons->button(QDialogButtonBox::Ok)->setText("Export");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    ExportOptions chosen;
    chosen.frames = stored->isChecked() ? ExportFrames::Stored : ExportFrames::Playing;
    chosen.layout = rows->isChecked() ? ByteLayout::Rows : ByteLayout::Columns;
    chosen.bitOrder = msb->isChecked() ? BitOrder::Msb : BitOrder::Lsb;
    chosen.invert = invert->isChecked();
    return chosen;
}

}  // namespace animation
