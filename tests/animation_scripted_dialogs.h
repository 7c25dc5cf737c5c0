#pragma once
// Vudi's dialogs answered by a test: file names and restore answers are
// given in advance, in order; every question and message is kept.

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "animation/vudi_dialogs.h"

namespace testing_support {

struct ScriptedDialogs final : animation::VudiDialogs {
    std::deque<QString> fileNames;  // the next answers of the file dialogs; none left: cancelled
    std::deque<animation::RestoreAnswer> restoreAnswers;
    QStringList asked;  // "open FOLDER", "save SUGGESTED", "export SUGGESTED"
    QStringList questions;
    // Answers to "open in place of unsaved frames?"; none left: go ahead.
    std::deque<bool> replaceAnswers;
    QStringList replaceQuestions;
    QStringList errors;
    // Runs while the restore question is open (the window is behind it).
    std::function<void()> duringQuestion;

    // The next of `answers`; none left: nothing.
    template <typename T>
    static std::optional<T> take(std::deque<T>& answers) {
        if (answers.empty()) return std::nullopt;
        std::optional<T> answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
    QString next() { return take(fileNames).value_or(QString()); }
    QString openFileName(QWidget*, const QString& folder) override {
        asked << "open " + folder;
        return next();
    }
    QString saveFileName(QWidget*, const QString& suggested) override {
        asked << "save " + suggested;
        return next();
    }
    // The export dialog's type: none left, the one offered is kept.
    std::deque<animation::ExportFormat> exportTypes;
    QString exportFileName(QWidget*, const QString& suggested, animation::ExportFormat& format) override {
        asked << "export " + suggested;
        if (const auto type = take(exportTypes)) format = *type;
        return next();
    }
    animation::RestoreAnswer askRestore(QWidget*, const QString& question) override {
        questions << question;
        if (duringQuestion) duringQuestion();
        return take(restoreAnswers).value_or(animation::RestoreAnswer::NotAnswered);
    }
    bool confirmReplace(QWidget*, const QString& question) override {
        replaceQuestions << question;
        return take(replaceAnswers).value_or(true);
    }
    void showError(QWidget*, const QString& message) override { errors << message; }
    // Answers to "save before closing?"; none left: cancel.
    std::deque<animation::CloseAnswer> closeAnswers;
    QStringList closeQuestions;
    animation::CloseAnswer askBeforeClosing(QWidget*, const QString& question) override {
        closeQuestions << question;
        return take(closeAnswers).value_or(animation::CloseAnswer::Cancel);
    }
    // Answers to "Frame duration…"; none left: cancelled. The frames offered are kept.
    std::deque<animation::DurationChoice> durationAnswers;
    std::vector<animation::DurationChoice> durationsOffered;
    // Answers to "Text…"; none left: cancelled.
    std::deque<animation::TextChoice> textAnswers;
    std::optional<animation::TextChoice> askText(QWidget*) override { return take(textAnswers); }
    // Answers to "Select frames…"; none left: cancelled. The ranges offered are kept.
    std::deque<animation::FrameRange> frameAnswers;
    std::vector<animation::FrameRange> framesOffered;
    std::optional<animation::FrameRange> askFrames(QWidget*, const animation::FrameRange& offered) override {
        framesOffered.push_back(offered);
        return take(frameAnswers);
    }
    // Answers to the byte export's options (std::nullopt: Cancel); none
    // left: the options offered are taken. What was offered is kept, with
    // the last frame that plays.
    std::deque<std::optional<animation::ExportOptions>> exportOptionAnswers;
    std::vector<animation::ExportOptions> exportOptionsOffered;
    std::vector<int> playingToOffered;
    std::optional<animation::ExportOptions> askExportOptions(QWidget*, const animation::ExportOptions& offered,
                                                             int playingTo) override {
        exportOptionsOffered.push_back(offered);
        playingToOffered.push_back(playingTo);
        return take(exportOptionAnswers).value_or(offered);
    }
    std::optional<animation::DurationChoice> askDuration(QWidget*, const animation::DurationChoice& offered) override {
        durationsOffered.push_back(offered);
        return take(durationAnswers);
    }
};

}  // namespace testing_support
