#pragma once
// What Vudi's file commands do (Open, Save, Save As, Export) and the copy of
// unsaved frames kept for recovery, for the window to call from its menu,
// its keys and its timers. Dialogs come through VudiDialogs; the window
// stops playback and shows the frames through the hooks.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "animation/animation_document.h"
#include "animation/recovery_store.h"
#include "animation/vudi_dialogs.h"

class QWidget;

namespace animation {

class VudiFiles {
public:
    struct Hooks {
        std::function<void()> stopPlayback;  // before the frames are replaced
        std::function<void()> showDocument;  // after: the frame, its number, the period
        std::function<bool()> ended;         // the program has ended (a quit closes an open question)
    };
    // An empty `recoveryFolder`: nothing is kept for recovery.
    VudiFiles(AnimationDocument& document, std::shared_ptr<VudiDialogs> dialogs, const QString& recoveryFolder,
              QWidget* parent, Hooks hooks);

    void openWithDialog();
    // Reads `path` and, when it is sound, replaces the frames (a picture's
    // frames belong to no file). A bad file is reported and changes nothing.
    bool openFile(const QString& path);
    bool save();
    bool saveAs();
    void exportWithDialog();

    // Keeps the frames for recovery, or removes the copy when nothing is
    // unsaved; on the writer's thread, or `now`, done when it returns. A
    // failure is shown once.
    void keepForRecovery(bool now = false);
    // Frames a Vudi left unsaved: asks whether to restore them.
    void offerRecovery();
    // The window is being closed: true when it may close. Frames not saved
    // that no recovery copy can keep (the folder refused, the disk full) are
    // not left without asking: Save, Close without saving, or Cancel.
    bool readyToClose();
    // The program ends: the copy is brought up to date without a dialog,
    // and this Vudi's lock goes.
    void end();
    VudiDialogs& dialogs() { return *dialogs_; }
    // The frames were imported from the picture at `path` as the window
    // opened (`vudi PICTURE`).
    void importedAtStart(const QString& path);
    // Null when nothing is kept for recovery (or after the end).
    RecoveryStore* recovery() { return recovery_.get(); }

private:
    bool saveTo(const QString& path);
    std::optional<QString> updateRecoveryCopy(bool now);

    AnimationDocument& document_;
    std::shared_ptr<VudiDialogs> dialogs_;
    QWidget* parent_;
    Hooks hooks_;
    std::unique_ptr<RecoveryStore> recovery_;
    bool recoveryFailureShown_ = false;
    // Restored frames: the file their copy named, suggested for Save As.
    QString suggestedName_;
    // Frames imported from a picture: its name with .vudi, suggested for
    // Save and Export (the picture itself is never written to).
    QString importedPicture_;
    // The export dialog offers the type chosen last.
    ExportFormat exportFormat_ = ExportFormat::Gif;
    // The byte export's options offer what was chosen last (at first the
    // command line's defaults).
    ExportOptions exportOptions_;
};

}  // namespace animation
