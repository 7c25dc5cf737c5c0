#include "animation/vudi_arguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <memory>

#include "animation/animation_export.h"
#include "animation/image_import.h"

namespace animation {

namespace {

const QString kExport = QStringLiteral("export");

}  // namespace

QList<QCommandLineOption> VudiArguments::options() {
    return {{kExport,
             "Without a window: write the animation IN to OUT, in the format its suffix names: .h (C header), .png "
             "(the frames in a grid), .gif (animated GIF) or .vudi (an animation file, from a picture, a GIF or an "
             "export). Use as --export OUT IN.",
             "OUT"}};
}

QList<app::ProgramOptions::Positional> VudiArguments::positional() {
    return {
        {"FILE", "An animation (.vudi) or a picture to open at start; with --export, the one to export.", "[FILE]"}};
}

QString VudiArguments::read(const QCommandLineParser& parser) {
    const QStringList files = parser.positionalArguments();
    if (parser.isSet(kExport)) {
        exportTo = parser.value(kExport);
        if (exportTo.isEmpty()) return "--export needs a file name: --export OUT IN";
        if (files.isEmpty()) return "--export needs the animation to export: --export OUT IN";
        exportFrom = files[0];
        return QString();
    }
    if (!files.isEmpty()) file = files[0];
    return QString();
}

int runExport(const QString& out, const QString& in) {
    // The image plug-ins (GIF among them) are found through the application.
    std::unique_ptr<QCoreApplication> app;
    static int argc = 1;
    static char name[] = "vudi";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

    const OpenOutcome opened = openAnimationFile(in, kInitialPeriodMs);
    if (!opened.animation) {
        std::fprintf(stderr, "vudi: %s\n", qPrintable(opened.error));
        return 1;
    }
    if (!opened.notice.isEmpty()) std::fprintf(stderr, "vudi: %s\n", qPrintable(opened.notice));
    if (const auto error = exportAnimation(*opened.animation, out)) {
        std::fprintf(stderr, "vudi: %s\n", qPrintable(*error));
        return 1;
    }
    return 0;
}

}  // namespace animation
