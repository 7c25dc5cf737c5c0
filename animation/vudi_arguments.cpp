/*
 * Declares Vudi's export options and its file argument, checks and stores what the command line
 * says, and carries out an export without a window. Reading either fills the export fields or
 * names a file for the window, not both. An export then opens its input as the window would, and
 * writes it with the stored options.
 */
#include "animation/vudi_arguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <memory>

#include "animation/animation_export.h"
#include "animation/image_import.h"

namespace animation {

namespace {

// The same constants declare the options and look them up, so the two cannot drift apart.
const QString kExport = QStringLiteral("export");
const QString kFrames = QStringLiteral("frames");
const QString kLayout = QStringLiteral("layout");
const QString kBitOrder = QStringLiteral("bit-order");
const QString kInvert = QStringLiteral("invert");
const QString kPng = QStringLiteral("png");

// The value of `name`, one of `choices`; an error otherwise.
QString choose(const QCommandLineParser& parser, const QString& name, const QStringList& choices, int& chosen) {
    // An option not given leaves the caller's default in `chosen`.
    if (!parser.isSet(name)) return QString();
    // The result is the value's place in the list, so the order of `choices` matters to the
    // caller. An unknown value leaves -1, which must not be used: the error returned with it ends
    // the reading.
    chosen = int(choices.indexOf(parser.value(name)));
    if (chosen >= 0) return QString();
    return QString("--%1 is one of %2, not '%3'").arg(name, choices.join('|'), parser.value(name));
}

}  // namespace

QList<QCommandLineOption> VudiArguments::options() {
    return {{kExport,
             "Without a window: write the animation IN to OUT, in the format its suffix names: .h (C header), .json or "
             ".py (the frames as bytes), .png (the frames in a grid), .gif (animated GIF) or .vudi (an animation "
             "file, from a picture, a GIF or an export). Use as --export OUT IN.",
             "OUT"},
            {kFrames,
             "With --export: the frames that play (0 to the frame being edited, as Пуск plays them) or every frame "
             "stored (the default).",
             "playing|stored"},
            {kLayout, "With --export to .h, .json or .py: a byte per column (bit j is row j; the default) or per row.",
             "columns|rows"},
            {kBitOrder,
             "With --export to .h, .json or .py: the top row (the leftmost column) in bit 0 (lsb, the default) or in "
             "bit 7 (msb).",
             "lsb|msb"},
            {kInvert, "With --export to .h, .json or .py: bits set where the lamp is dark."},
            {kPng, "With --export to .png: the lamps in a grid (the default) or one pixel a cell, 7 x 7 a frame.",
             "lamps|cells"}};
}

QList<app::ProgramOptions::Positional> VudiArguments::positional() {
    return {
        {"FILE", "An animation (.vudi) or a picture to open at start; with --export, the one to export.", "[FILE]"}};
}

// Returns an empty string when the arguments are accepted, otherwise the message for the user. On
// an error the fields may be only partly filled.
QString VudiArguments::read(const QCommandLineParser& parser) {
    const QStringList files = parser.positionalArguments();
    // These options change nothing but an export, so one given alone is refused: --invert without
    // --export returns "--invert goes with --export OUT IN".
    for (const QString& name : {kFrames, kLayout, kBitOrder, kInvert, kPng})
        if (parser.isSet(name) && !parser.isSet(kExport)) return "--" + name + " goes with --export OUT IN";
    // Defaults as places in the lists below: frames starts at 1, which is "stored", and the others
    // at their first choice.
    int frames = 1, layout = 0, bitOrder = 0, png = 0;
    // All four choices are read while the list is built, before the loop starts; when several are
    // wrong, the first in this order is reported.
    for (const QString& why :
         {choose(parser, kFrames, {"playing", "stored"}, frames), choose(parser, kLayout, {"columns", "rows"}, layout),
          choose(parser, kBitOrder, {"lsb", "msb"}, bitOrder), choose(parser, kPng, {"lamps", "cells"}, png)})
        if (!why.isEmpty()) return why;
    exportOptions.frames = frames == 0 ? ExportFrames::Playing : ExportFrames::Stored;
    exportOptions.layout = layout == 0 ? ByteLayout::Columns : ByteLayout::Rows;
    exportOptions.bitOrder = bitOrder == 0 ? BitOrder::Lsb : BitOrder::Msb;
    exportOptions.invert = parser.isSet(kInvert);
    cells = png == 1;
    if (parser.isSet(kExport)) {
        // The export runs without a window and without a port.
        for (const QString& other : {QStringLiteral("play"), QStringLiteral("port"), QStringLiteral("trace")})
            if (parser.isSet(other))
                return "--export and --" + other +
                       " contradict each other: --export writes a file without a window or a port";
        exportTo = parser.value(kExport);
        // An empty name has to be refused here, because main takes an empty exportTo to mean that
        // no export was asked for.
        if (exportTo.isEmpty()) return "--export needs a file name: --export OUT IN";
        if (files.isEmpty()) return "--export needs the animation to export: --export OUT IN";
        // The input goes into exportFrom and `file` is left alone, as that one names what the
        // window opens.
        exportFrom = files[0];
        return QString();
    }
    // Without an argument `file` keeps its value, and main opens nothing when it is empty.
    if (!files.isEmpty()) file = files[0];
    return QString();
}

// Returns the process's exit status: 0 once the file is written, 1 when the input cannot be opened
// or the output fails, with the reason on stderr.
int runExport(const QString& out, const QString& in, const ExportOptions& options, bool cells) {
    // The image plug-ins (GIF among them) are found through the application.
    std::unique_ptr<QCoreApplication> app;
    // QCoreApplication keeps references to argc and argv for as long as it lives, so they are
    // static rather than temporaries.
    static int argc = 1;
    static char name[] = "vudi";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object at a time, so an existing one is used and `app` stays
    // empty.
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

    // The initial period is what a still picture gets, having no delay of its own.
    const OpenOutcome opened = openAnimationFile(in, kInitialPeriodMs);
    if (!opened.animation) {
        std::fprintf(stderr, "vudi: %s\n", qPrintable(opened.error));
        return 1;
    }
    // A notice, such as a GIF cut short, does not stop the export or change the exit status.
    if (!opened.notice.isEmpty()) std::fprintf(stderr, "vudi: %s\n", qPrintable(opened.notice));
    std::optional<QString> error;
    // --png cells matters only where the output's name selects the lamp grid. With any other
    // format the flag is passed over and the name alone decides.
    if (cells && exportFormatFor(out) == ExportFormat::LampGrid)
        error = exportAnimation(*opened.animation, out, ExportFormat::Cells, options);
    else
        error = exportAnimation(*opened.animation, out, options);
    if (error) {
        std::fprintf(stderr, "vudi: %s\n", qPrintable(*error));
        return 1;
    }
    return 0;
}

}  // namespace animation
