/*
 * Declares Tapstep's start options, checks them and applies them to an open window.
 * readTapstepStart turns the parsed command line into a TapstepStart without touching the window,
 * so a usage error can be reported first. startTapstep then clicks a button, sets a level, or
 * attaches a reader that turns each line of standard input into a level. Both sources of levels go
 * through levelOf, so they accept the same spellings.
 */
#include "levels/tapstep_start.h"

#include <QCommandLineParser>
#include <QRadioButton>

#include "levels/level_table.h"
#include "levels/tapstep_window.h"
#include "platform/files/line_feed.h"

namespace levels {
namespace {

const QString kPosition = QStringLiteral("position");
const QString kLevel = QStringLiteral("level");

// The Latin-1 bytes stay in a local because the view passed to parseLevel only points into them.
std::optional<Level> levelOf(const QString& text) {
    const QByteArray latin = text.toLatin1();
    // Latin-1 turns what it cannot hold into '?', which is never a level.
    return parseLevel(std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())));
}

}  // namespace

QList<QCommandLineOption> tapstepStartOptions() {
    return {{kPosition,
             QStringLiteral("Choose tap position K (0 … 8) at the start, as a click on its button does, and send "
                            "its byte from then on."),
             QStringLiteral("K")},
            {kLevel,
             QStringLiteral("Send level P (10.0 … 90.0 % of the bit times at space, in steps of 0.1) from the "
                            "start: the bytes of the two neighbouring positions, mixed; the tap stands at the "
                            "nearest position. - reads levels from standard input, one a line, each replacing "
                            "the last."),
             QStringLiteral("P")}};
}

// The position and the level exclude each other and each is stored only once it is valid, so on
// every error `start` is left at its defaults.
QString readTapstepStart(const QCommandLineParser& parser, TapstepStart& start) {
    start = {};
    // The parser's value() would quietly return the last of several, so repeats are refused before
    // it is used.
    for (const QString& name : {kPosition, kLevel})
        if (parser.values(name).size() > 1) return QStringLiteral("--%1 is given more than once").arg(name);
    if (parser.isSet(kPosition) && parser.isSet(kLevel))
        return QStringLiteral("--position and --level each say what to send from the start; give one of them");
    if (parser.isSet(kPosition)) {
        // One digit and nothing else: " 3", "+3", "03" and "3.0" are not positions.
        const QString k = parser.value(kPosition);
        // The size test comes first, so an empty value never reaches k[0]. The upper bound is
        // exclusive: with nine positions it is '9', and '8' is the last digit taken.
        if (k.size() != 1 || k[0] < u'0' || k[0] >= QChar(u'0' + LevelTable::kPositions))
            return QStringLiteral("--position takes one of 0 … %1, not '%2'").arg(LevelTable::kPositions - 1).arg(k);
        start.position = k[0].unicode() - u'0';
    }
    if (parser.isSet(kLevel)) {
        const QString p = parser.value(kLevel);
        // Tested before parsing, since a lone dash asks for standard input and is not a level.
        if (p == QStringLiteral("-")) {
            start.levelsFromStdin = true;
        } else {
            start.level = levelOf(p);
            if (!start.level)
                return QStringLiteral("--level takes 10.0 … 90.0 in steps of 0.1, or - for standard input, not '%1'")
                    .arg(p);
        }
    }
    return {};
}

void startTapstep(TapstepWindow& window, const TapstepStart& start,
                  const std::function<void(const QString&)>& onProblem, int stdinFd) {
    // click() raises the group's idClicked, so Option1_Click runs just as for a user's click;
    // setChecked would move only the mark.
    if (start.position >= 0) window.Option1(start.position)->click();
    if (start.level) window.setLevel(*start.level);
    if (start.levelsFromStdin) {
        // Holds its own copy of onProblem, because lines arrive after this function has returned.
        // The test matters: calling an empty std::function throws.
        auto problem = [onProblem](const QString& message) {
            if (onProblem) onProblem(message);
        };
        // Blank lines are skipped without a report. A rejected line is quoted only up to 40
        // characters, which keeps the message short whatever the input.
        auto take = [&window, problem](const QString& line) {
            const QString text = line.trimmed();
            if (text.isEmpty()) return;
            if (const auto level = levelOf(text))
                window.setLevel(*level);
            else
                problem(QStringLiteral("standard input: not a level (10.0 … 90.0): '%1'").arg(text.left(40)));
        };
        // A child of the window: it goes when the window goes, before the pump.
        new platform::LineFeed(stdinFd, take, problem, &window);
    }
}

}  // namespace levels
