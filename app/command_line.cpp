/*
 * Turns the argument list into one of two results: a filled-in command line to run with, or text
 * and an exit status to end with at once. The parser runs first and its complaints are reworded;
 * then the options that only print or measure are answered, and after them come the checks that
 * options fit together. Each refusal goes through one helper, so they share status and layout. The
 * caller tells the two results apart by whether `run` is set, so a path that should end the
 * program must leave it unset.
 */
#include "app/command_line.h"

#include "app/mqtt_client.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <stdexcept>

#include "app/port_check.h"
#include "app/port_listing.h"
#include "sim/sim_options.h"

namespace app {
namespace {

// The option as the user typed it ("--bogus", "-bogus"), found by the name
// the parser gives back without its dashes.
QString typedOption(const QStringList& arguments, const QString& name) {
    // Starts at 1 because the first argument is the program's own name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // After a bare "--" the rest are positional arguments, even those that begin with a dash.
        if (a == "--") break;
        if (!a.startsWith('-')) continue;
        // Cuts off an attached value: "--bogus=3" gives "--bogus" here and "bogus" below, which is
        // then compared with the parser's name.
        const QString typed = a.section('=', 0, 0);
        QString bare = typed;
        while (bare.startsWith('-')) bare.remove(0, 1);
        if (bare == name) return typed;
    }
    // Fallback when no argument matches: the name is shown with two dashes, whatever was typed.
    return "--" + name;
}

// What a value-taking option wants, for "--port needs a port name".
QString wantedValue(const QString& typed) {
    // The option arrives with the dashes the user typed, one or two, so they are stripped before
    // the names are compared.
    QString bare = typed;
    while (bare.startsWith('-')) bare.remove(0, 1);
    if (bare == "port") return "a port name";
    if (bare == "trace" || bare == "mqtt-ca" || bare == "mqtt-password-file") return "a file name";
    if (bare == "mqtt") return "a broker's URL";
    return "a value";
}

// The parser's own complaint in the style of every other usage error:
// lower case, no full stop, the option as typed.
QString parseErrorText(const QCommandLineParser& parser, const QStringList& arguments) {
    // Only the first unknown option is named, even when there are several.
    if (!parser.unknownOptionNames().isEmpty())
        return "unknown option '" + typedOption(arguments, parser.unknownOptionNames().first()) + "'";
    const QString text = parser.errorText();
    // These patterns follow the wording of Qt's own messages, and the capture is the option with
    // its dashes. If the wording differs, neither matches and the general rewording below is used:
    // the message still appears, only less specific.
    static const QRegularExpression missing("^Missing value after '(.+)'\\.$");
    static const QRegularExpression unexpected("^Unexpected value after '(.+)'\\.$");
    if (const auto m = missing.match(text); m.hasMatch()) return m.captured(1) + " needs " + wantedValue(m.captured(1));
    if (const auto m = unexpected.match(text); m.hasMatch()) return m.captured(1) + " takes no value";
    QString why = text;
    if (why.endsWith('.')) why.chop(1);
    // An empty text has no first character to change, hence the test.
    if (!why.isEmpty()) why[0] = why[0].toLower();
    return why;
}

}  // namespace

// Status 2 marks a usage error, and being nonzero it makes runApp() print the text to stderr.
// runApp() also calls this for port names refused after parsing, so those read like the errors
// found here.
CommandLineOutcome usageErrorOutcome(const QString& programName, const QString& why) {
    CommandLineOutcome out;
    out.exitCode = 2;
    out.output = programName + ": " + why + "\nTry '" + programName + " --help'.\n";
    return out;
}

// The order of the checks decides which answer wins. Syntax errors and surplus arguments come
// first, then --help, --version, --list-ports and --check-port, each returning before the later
// checks; so --help together with a misplaced --trace still prints the help.
CommandLineOutcome parseCommandLine(const QStringList& arguments, const QString& programName,
                                    const QString& description, const ProgramOptions& own) {
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    QCommandLineOption portOption(
        "port",
        "Serial port: COMn is /dev/ttyS(n-1), so COM1 (the default) is /dev/ttyS0 and COM2 is /dev/ttyS1; or a "
        "device path such as /dev/ttyUSB0; or sim for the simulated hardware (sim:unplug-after=2s and "
        "sim:flood=BYTES_PER_SECOND inject faults; sim:adapter=16550|ftdi|cp210x|ch341 puts a model of that serial "
        "adapter in front of it, sim:adapter=ft232r-bitbang a model of an FTDI chip in bit-bang mode). ftdi drives "
        "the first FTDI chip (ftdi:SERIAL the one with that serial number) in bit-bang mode; its /dev/ttyUSB* is "
        "gone while the program runs.",
        "NAME", "COM1");
    // A value name as third argument ("FILE") is what makes an option take a value; --list-ports,
    // --help and --version have none and are plain switches.
    QCommandLineOption traceOption("trace", "With --port sim: write TXD, RTS and DTR to FILE as a Value Change Dump.",
                                   "FILE");
    QCommandLineOption listOption("list-ports",
                                  "List the serial ports and FTDI chips of this machine with their drivers, what "
                                  "each is and what the panel programs can rely on there, or why they refuse it "
                                  "(the console is never opened); and sim.");
    QCommandLineOption mqttOption("mqtt",
                                  "Take commands from an MQTT broker and tell it what the program does: "
                                  "mqtt://[USER@]HOST[:PORT][/BASE] or mqtts://... (TLS); BASE is the topics' "
                                  "prefix, the program's name by default. The password comes from "
                                  "--mqtt-password-file or the environment variable MQTT_PASSWORD.",
                                  "URL");
    QCommandLineOption mqttCaOption("mqtt-ca", "With mqtts: trust the certificate authority in FILE (PEM).", "FILE");
    QCommandLineOption mqttPasswordOption("mqtt-password-file", "The broker's password: the first line of FILE.",
                                          "FILE");
    QCommandLineOption checkOption("check-port",
                                   "Open the port NAME with DTR released throughout (the panel latches nothing), "
                                   "measure what the programs rely on there (the driver, whether tcdrain waits for "
                                   "the wire, how long a line change takes, the byte rate, an FTDI chip's clock) and "
                                   "say whether this program can work there, and what to do. Status 0 when it could "
                                   "measure, 1 when the port cannot be opened.",
                                   "NAME");
    QCommandLineOption helpOption(QStringList{"h", "help"}, "Show this help.");
    QCommandLineOption versionOption("version", "Show the version.");
    // The help lists options in the order they are added, so the program's own stand between the
    // port and trace options and the shared rest. Their names must differ from the shared ones,
    // since the parser refuses a name already taken.
    parser.addOptions({portOption, traceOption});
    parser.addOptions(own.options);
    parser.addOptions(
        {mqttOption, mqttCaOption, mqttPasswordOption, listOption, checkOption, helpOption, versionOption});
    for (const ProgramOptions::Positional& p : own.positional)
        parser.addPositionalArgument(p.name, p.description, p.syntax);

    // "-port sim" as "--port sim", and "-bogus" one unknown option rather
    // than five unknown letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    CommandLineOutcome out;
    auto usageError = [&](const QString& why) { return usageErrorOutcome(programName, why); };
    // parse() reports failure through its return value, whereas process() would print the message
    // and exit by itself.
    if (!parser.parse(arguments)) return usageError(parseErrorText(parser, arguments));
    if (parser.positionalArguments().size() > own.positional.size())
        return usageError("unexpected argument '" + parser.positionalArguments().at(own.positional.size()) + "'");
    if (parser.isSet(helpOption)) {
        out.output = parser.helpText();
        // Without a running application the parser knows no program name.
        out.output.replace("<executable_name>", programName);
        return out;
    }
    if (parser.isSet(versionOption)) {
        out.output = programName + " " + PANEL_VERSION + "\n";
        return out;
    }
    if (parser.isSet(listOption)) {
        out.output = QString::fromStdString(portListing());
        return out;
    }
    if (parser.isSet(checkOption)) {
        // The program's name selects what is measured: levels for tapstep, the panel's needs for
        // every other program.
        const CheckFor what = programName == QLatin1String("tapstep") ? CheckFor::Levels : CheckFor::Panel;
        try {
            const PortCheckReport report = checkPort(parser.value(checkOption).toStdString(), what, settingsFor(what));
            out.output = QString::fromStdString(report.text);
            out.exitCode = report.exitCode;
            // A failed check is prefixed with the program's name like other errors, because
            // runApp() sends it to stderr; a successful report goes out as it is.
            if (out.exitCode != 0) out.output = programName + ": " + out.output;
        } catch (const std::invalid_argument& e) {
            // A port name that cannot be read is a usage error with status 2, distinct from the
            // status the report itself carries.
            return usageError(QString::fromStdString(e.what()));
        }
        return out;
    }
    // The parser keeps the last of several; which one was meant is anyone's guess.
    for (const QCommandLineOption* option :
         {&portOption, &traceOption, &mqttOption, &mqttCaOption, &mqttPasswordOption})
        if (parser.values(*option).size() > 1)
            return usageError("--" + option->names().first() + " is given more than once");
    CommandLine line;
    line.port = parser.value(portOption);
    line.tracePath = parser.value(traceOption);
    // Without --port the value is the default COM1, so it is empty only when the user gave an
    // empty one, as in "--port=".
    if (line.port.isEmpty()) return usageError("--port needs a port name");
    // isSet() separates "--trace=" from no --trace at all; both give an empty path, but only the
    // first is an error.
    if (parser.isSet(traceOption) && line.tracePath.isEmpty()) return usageError("--trace needs a file name");
    // The port name itself is read by openPort(); here only whether it names
    // the simulated hardware.
    if (!line.tracePath.isEmpty() && !sim::isSimulatedPortName(line.port.toStdString()))
        return usageError("--trace records the simulated line; use it with --port sim");
    line.mqtt = parser.value(mqttOption);
    line.mqttCa = parser.value(mqttCaOption);
    line.mqttPasswordFile = parser.value(mqttPasswordOption);
    if (parser.isSet(mqttOption)) {
        QString why;
        // The URL is parsed here only to check it; the text is what gets stored. runApp() parses
        // it again with the program's name and dereferences the result unchecked, so a URL refused
        // here must never reach it.
        const std::optional<MqttUrl> url = parseMqttUrl(line.mqtt, programName, why);
        if (!url) return usageError(why);
        if (!line.mqttCa.isEmpty() && !url->tls) return usageError("--mqtt-ca is for a TLS broker (mqtts://)");
        if (!line.mqttPasswordFile.isEmpty() && url->user.isEmpty())
            return usageError("--mqtt-password-file needs a user name in the URL (mqtt://USER@HOST)");
    } else if (parser.isSet(mqttCaOption) || parser.isSet(mqttPasswordOption)) {
        // With both options given and no --mqtt, the message names --mqtt-ca.
        return usageError(QString(parser.isSet(mqttCaOption) ? "--mqtt-ca" : "--mqtt-password-file") +
                          " goes with --mqtt");
    }
    // Runs last, once the shared options have passed, and not at all for --help, --version,
    // --list-ports or --check-port. An empty string means accepted; anything else becomes the
    // usage error's text.
    if (own.read) {
        const QString why = own.read(parser);
        if (!why.isEmpty()) return usageError(why);
    }
    // Setting `run` is what lets runApp() go on to start the program.
    out.run = line;
    return out;
}

}  // namespace app
