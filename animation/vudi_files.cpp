#include "animation/vudi_files.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <cstdio>

#include "animation/animation_export.h"
#include "animation/image_import.h"
#include "platform/files/file_access.h"

namespace animation {
namespace {

// "walk.gif" as the animation it becomes: "walk.vudi" beside it.
QString asAnimationName(const QString& picture) {
    const QFileInfo info(picture);
    return info.dir().filePath(info.completeBaseName() + ".vudi");
}

}  // namespace

VudiFiles::VudiFiles(AnimationDocument& document, std::shared_ptr<VudiDialogs> dialogs, const QString& recoveryFolder,
                     QWidget* parent, Hooks hooks)
    : document_(document), dialogs_(std::move(dialogs)), parent_(parent), hooks_(std::move(hooks)) {
    if (!recoveryFolder.isEmpty()) recovery_ = std::make_unique<RecoveryStore>(recoveryFolder);
}

void VudiFiles::importedAtStart(const QString& path) { importedPicture_ = asAnimationName(path); }

void VudiFiles::openWithDialog() {
    const QString folder = document_.path().isEmpty() ? QDir::homePath() : QFileInfo(document_.path()).path();
    const QString path = dialogs_->openFileName(parent_, folder);
    if (!path.isEmpty()) openFile(path);
}

bool VudiFiles::openFile(const QString& path) {
    const OpenOutcome opened = openAnimationFile(path, document_.state().periodMs());
    if (!opened.animation) {
        dialogs_->showError(parent_, opened.error);
        return false;
    }
    // Opening marks the new frames as saved, so the recovery copy of the
    // old ones would go with the next change: ask before they are left.
    if (document_.modified() &&
        !dialogs_->confirmReplace(parent_, "The frames drawn here have changes that were not saved. Open " +
                                               QFileInfo(path).fileName() +
                                               " in their place?\n(Ctrl+Z still brings them back while Vudi runs.)"))
        return false;
    hooks_.stopPlayback();
    importedPicture_.clear();
    if (opened.fromImage) {
        document_.replace(*opened.animation, QString(), "Import " + QFileInfo(path).fileName());
        importedPicture_ = asAnimationName(path);
    } else {
        document_.replace(*opened.animation, path, "Open " + QFileInfo(path).fileName());
        document_.markSaved(path);
    }
    hooks_.showDocument();
    // Opened, but not all of it (a GIF cut short): said once it shows.
    if (!opened.notice.isEmpty()) dialogs_->showError(parent_, opened.notice);
    return true;
}

bool VudiFiles::save() { return document_.path().isEmpty() ? saveAs() : saveTo(document_.path()); }

bool VudiFiles::saveAs() {
    // Restored frames name the file they came from only as a suggestion.
    const QString suggested = !document_.path().isEmpty()   ? document_.path()
                              : !suggestedName_.isEmpty()   ? suggestedName_
                              : !importedPicture_.isEmpty() ? importedPicture_
                                                            : QDir::home().filePath("animation.vudi");
    QString path = dialogs_->saveFileName(parent_, suggested);
    if (path.isEmpty()) return false;
    if (QFileInfo(path).suffix().isEmpty()) path += ".vudi";
    return saveTo(path);
}

bool VudiFiles::saveTo(const QString& path) {
    if (auto error = saveAnimationFile(path, document_.state().snapshot())) {
        keepForRecovery(true);
        QString kept = "The frames are still here";
        if (recovery_ && !recovery_->copyPath().isEmpty() && QFileInfo::exists(recovery_->copyPath()))
            kept += ", and kept for recovery in " + recovery_->copyPath();
        dialogs_->showError(parent_, "Could not save " + *error + ".\n" + kept + ".");
        return false;
    }
    document_.markSaved(path);
    suggestedName_.clear();
    importedPicture_.clear();
    keepForRecovery();
    return true;
}

void VudiFiles::exportWithDialog() {
    const QFileInfo base(!document_.path().isEmpty()   ? document_.path()
                         : !importedPicture_.isEmpty() ? importedPicture_
                                                       : QDir::home().filePath("animation.vudi"));
    ExportFormat format = exportFormat_;
    QString path = dialogs_->exportFileName(
        parent_, base.dir().filePath(base.completeBaseName() + "." + suffixOf(format)), format);
    if (path.isEmpty()) return;
    exportFormat_ = format;
    // The chosen type names the format. A name without its suffix gets it;
    // a suffix of another export ("wave.h" typed with the GIF chosen) is
    // taken as what the user meant.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != suffixOf(format)) {
        if (const auto named = exportFormatFor(path))
            format = *named;
        else
            path += "." + suffixOf(format);
    }
    const Animation frames = document_.state().snapshot();
    ExportOptions options;
    if (format == ExportFormat::Header || format == ExportFormat::Json || format == ExportFormat::Python) {
        const auto chosen = dialogs_->askExportOptions(parent_, exportOptions_, frames.editFrame);
        if (!chosen) return;
        options = exportOptions_ = *chosen;
    }
    if (auto error = exportAnimation(frames, path, format, options))
        dialogs_->showError(parent_, "Could not export " + *error);
}

std::optional<QString> VudiFiles::updateRecoveryCopy(bool now) {
    if (!recovery_) return std::nullopt;
    if (!document_.modified()) {
        now ? recovery_->removeNow() : recovery_->remove();
        return std::nullopt;
    }
    const QString file = document_.path().isEmpty() ? suggestedName_ : document_.path();
    return now ? recovery_->keepNow(document_.state().snapshot(), file)
               : recovery_->keep(document_.state().snapshot(), file);
}

void VudiFiles::keepForRecovery(bool now) {
    const auto error = updateRecoveryCopy(now);
    // Once: every change would otherwise bring the same message again.
    if (!error || recoveryFailureShown_) return;
    recoveryFailureShown_ = true;
    dialogs_->showError(parent_, "Frames cannot be kept for recovery: " + *error +
                                     ".\nSave them to keep them; they are lost if Vudi ends before that.");
}

void VudiFiles::offerRecovery() {
    if (!recovery_ || hooks_.ended()) return;
    const auto left = recovery_->takeLeftBehind();
    if (!left) return;
    const QString when = QLocale().toString(left->keptAt, QLocale::ShortFormat);
    QString question = left->recordedFile.isEmpty()
                           ? QString("Vudi ended on %1 with frames that were never saved.").arg(when)
                           : QString("Vudi ended on %1 with changes to %2 that were not saved.")
                                 .arg(when, platform::printable(left->recordedFile));
    // A file named on the command line is open now: restoring puts the
    // frames in its place.
    if (!document_.path().isEmpty())
        question += QString(" Restored, they take the place of %1, open now (the file itself stays as it is).")
                        .arg(platform::printable(document_.path()));
    question += " Restore them?";
    // Started playing (--play, unattended): a question would hold the
    // panel until somebody answers. The frames wait for a start without it.
    if (document_.state().playing()) {
        std::fprintf(stderr,
                     "vudi: %s\nvudi: not asked while playing from the start; the frames wait for the next start.\n",
                     qPrintable(question));
        recovery_->releaseLeftBehind();
        return;
    }
    const RestoreAnswer answer = dialogs_->askRestore(parent_, question);
    // Closing the window or a quit signal closes the question too; that is
    // no answer, and the frames wait for the next start (the quit has
    // already let go of the copy).
    if (hooks_.ended() || !recovery_) return;
    if (answer == RestoreAnswer::NotAnswered) {
        recovery_->releaseLeftBehind();
        return;
    }
    if (answer == RestoreAnswer::Discard) {
        recovery_->discardLeftBehind();
        return;
    }
    hooks_.stopPlayback();
    // The copy's word for the file the frames belong to is not proof: it is
    // only suggested when they are saved, never written to unasked.
    document_.replace(left->animation, QString(), "Restore frames");
    suggestedName_ = left->recordedFile;
    hooks_.showDocument();
    if (auto error = recovery_->adopt(document_.state().snapshot(), suggestedName_)) {
        recoveryFailureShown_ = true;
        dialogs_->showError(parent_, "The restored frames cannot be kept for recovery: " + *error +
                                         ".\nThe copy they came from stays for the next start.");
    }
}

bool VudiFiles::readyToClose() {
    if (!recovery_ || !document_.modified()) return true;
    const auto error = updateRecoveryCopy(true);
    if (!error) return true;
    // Nothing would be left to restore at the next start: the user decides.
    switch (dialogs_->askBeforeClosing(
        parent_, "The frames drawn here have changes that were not saved, and they cannot be kept for recovery: " +
                     *error + ".\nSave them before Vudi closes?")) {
        case CloseAnswer::Save: return save();
        case CloseAnswer::CloseWithoutSaving: return true;
        case CloseAnswer::Cancel: return false;
    }
    return false;
}

void VudiFiles::end() {
    // The last change may be younger than the recovery timer. The program
    // ends at once: no dialog here, only a line on stderr.
    if (const auto error = updateRecoveryCopy(true))
        std::fprintf(stderr, "vudi: frames cannot be kept for recovery: %s\n", qPrintable(*error));
    recovery_.reset();
}

}  // namespace animation
