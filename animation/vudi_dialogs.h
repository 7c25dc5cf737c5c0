#pragma once
// The dialogs of Vudi's file commands and of recovery, behind an interface
// so that tests can answer them. File dialogs give an empty name when
// cancelled.

#include <QString>
#include <optional>
#include <vector>

#include "animation/animation_export.h"
#include "animation/frame_operations.h"
#include "animation/text_frames.h"

class QMessageBox;
class QWidget;

namespace animation {

enum class RestoreAnswer { Restore, Discard, NotAnswered };
enum class CloseAnswer { Save, CloseWithoutSaving, Cancel };

// The file types the export dialog offers, in its order.
struct ExportType {
    const char* filter;
    ExportFormat format;
};
const std::vector<ExportType>& exportTypes();

// Frames first … last shown for ms each; ms 0: for the frame period.
struct DurationChoice {
    int first = 0, last = 0, ms = 0;
};

// "Text…": the text and how it goes into frames.
struct TextChoice {
    QString text;
    TextLayout layout = TextLayout::Scroll;
};

class VudiDialogs {
public:
    virtual ~VudiDialogs() = default;
    virtual QString openFileName(QWidget* parent, const QString& folder) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& suggested) = 0;
    // `format` comes in as the type to offer first (the suggested name has
    // its suffix) and goes out as the type chosen.
    virtual QString exportFileName(QWidget* parent, const QString& suggested, ExportFormat& format) = 0;
    // The question box "Restore frames".
    virtual RestoreAnswer askRestore(QWidget* parent, const QString& question) = 0;
    // Frames not saved would be replaced by `what` (a file opened, a
    // picture imported): true goes ahead, false leaves them as they are.
    virtual bool confirmReplace(QWidget* parent, const QString& question) = 0;
    // A failure: the text names the file and what is wrong.
    virtual void showError(QWidget* parent, const QString& message) = 0;
    // Closing would lose frames that are neither saved nor kept for recovery.
    virtual CloseAnswer askBeforeClosing(QWidget* parent, const QString& question) = 0;
    // "Frame duration…": the frames and their duration, starting from
    // `offered`; nothing when cancelled.
    virtual std::optional<DurationChoice> askDuration(QWidget* parent, const DurationChoice& offered) = 0;
    // "Text…": nothing when cancelled.
    virtual std::optional<TextChoice> askText(QWidget* parent) = 0;
    // "Select frames…": from … to, starting from `offered`; nothing when cancelled.
    virtual std::optional<FrameRange> askFrames(QWidget* parent, const FrameRange& offered) = 0;
    // After the name of a byte export (.h, .json, .py) is chosen: which
    // frames and how their bytes are laid out, starting from `offered`;
    // `playingTo` is the last frame Пуск plays. Nothing when cancelled
    // (nothing is exported).
    virtual std::optional<ExportOptions> askExportOptions(QWidget* parent, const ExportOptions& offered,
                                                          int playingTo) = 0;
};

// The toolkit's dialogs. Without a screen (offscreen runs) nobody could
// answer, so questions are not asked and errors go to stderr only.
class DesktopDialogs final : public VudiDialogs {
public:
    QString openFileName(QWidget* parent, const QString& folder) override;
    QString saveFileName(QWidget* parent, const QString& suggested) override;
    QString exportFileName(QWidget* parent, const QString& suggested, ExportFormat& format) override;
    RestoreAnswer askRestore(QWidget* parent, const QString& question) override;
    bool confirmReplace(QWidget* parent, const QString& question) override;
    void showError(QWidget* parent, const QString& message) override;
    CloseAnswer askBeforeClosing(QWidget* parent, const QString& question) override;
    std::optional<DurationChoice> askDuration(QWidget* parent, const DurationChoice& offered) override;
    std::optional<TextChoice> askText(QWidget* parent) override;
    std::optional<FrameRange> askFrames(QWidget* parent, const FrameRange& offered) override;
    std::optional<ExportOptions> askExportOptions(QWidget* parent, const ExportOptions& offered,
                                                  int playingTo) override;
};

// The question box itself: Return restores, Escape discards.
QMessageBox* makeRestoreQuestion(QWidget* parent, const QString& question);

}  // namespace animation
