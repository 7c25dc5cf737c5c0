/*
 * Declares the two dimming options and turns their parsed text into a panel::Dimming.
 * readDimming() must be given a parser that knows the options from dimmingOptions(), since both
 * look them up under the same two name constants. An option that is absent leaves its field as the
 * caller set it.
 */
#include "app/dimming_options.h"

#include <QCommandLineParser>

namespace app {
namespace {

const QString kBrightness = QStringLiteral("brightness");
const QString kQuietHours = QStringLiteral("quiet-hours");

}  // namespace

QList<QCommandLineOption> dimmingOptions() {
    return {
        {kBrightness,
         QStringLiteral("Light each lamp N % of the time it is lit at full brightness (10 to 100; 100 by default), "
                        "by transfers that light nothing."),
         QStringLiteral("N")},
        {kQuietHours,
         QStringLiteral("Blank the panel from HH:MM to HH:MM of the local clock (the port stays open, the scan runs); "
                        "over midnight when the second time is the earlier."),
         QStringLiteral("HH:MM-HH:MM")},
    };
}

QString readDimming(const QCommandLineParser& parser, panel::Dimming& dimming) {
    // value() gives the last of several values, so repeats are refused here before one could
    // silently win.
    for (const QString& name : {kBrightness, kQuietHours})
        if (parser.values(name).size() > 1) return QStringLiteral("--%1 is given more than once").arg(name);
    if (parser.isSet(kBrightness)) {
        bool ok = false;
        const int v = parser.value(kBrightness).toInt(&ok);
        // The bounds themselves are accepted; text such as "50%" fails in toInt() and gets the
        // same message.
        if (!ok || v < panel::BlankPacing::kLowest || v > panel::BlankPacing::kHighest)
            return QStringLiteral("--brightness takes a whole number from %1 to %2, not '%3'")
                .arg(panel::BlankPacing::kLowest)
                .arg(panel::BlankPacing::kHighest)
                .arg(parser.value(kBrightness));
        // Written before the quiet hours are read: after an error there, `dimming` already holds
        // the new brightness.
        dimming.brightness = v;
    }
    if (parser.isSet(kQuietHours)) {
        dimming.quiet = panel::QuietHours::parse(parser.value(kQuietHours).toStdString());
        if (!dimming.quiet)
            return QStringLiteral("--quiet-hours takes two different times as HH:MM-HH:MM (22:00-07:00), not '%1'")
                .arg(parser.value(kQuietHours));
    }
    return {};
}

}  // namespace app
