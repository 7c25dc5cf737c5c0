#pragma once
// Vudi's files on its command line: `vudi FILE` opens an animation (or a
// picture) at start; `vudi --export OUT IN` writes IN as OUT without a window.

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include "animation/animation_export.h"
#include "app/command_line.h"

class QCommandLineParser;

namespace animation {

struct VudiArguments {
    QString file;
    QString exportTo;
    QString exportFrom;
    // --frames, --layout, --bit-order, --invert; --png cells.
    ExportOptions exportOptions;
    bool cells = false;

    static QList<QCommandLineOption> options();
    static QList<app::ProgramOptions::Positional> positional();
    // Takes the values; returns the reason of a usage error, or empty text.
    QString read(const QCommandLineParser& parser);
};

// Reads `in` (an animation or a picture) and writes the export `out` names.
// A failure is one line on stderr naming the file and what is wrong, and
// status 1; nothing is written then.
int runExport(const QString& out, const QString& in, const ExportOptions& options = {}, bool cells = false);

}  // namespace animation
