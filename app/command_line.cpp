#include "app/command_line.h"

#include <QCommandLineParser>

#include "app/sim_options.h"
#include "platform/libftdi_device.h"
#include "platform/port_list.h"
#include "sim/adapters.h"

namespace app {

CommandLineOutcome usageErrorOutcome(const QString& programName, const QString& why) {
    CommandLineOutcome out;
    out.exitCode = 2;
    out.output = programName + ": " + why + "\nTry '" + programName + " --help'.\n";
    return out;
}

CommandLineOutcome parseCommandLine(const QStringList& arguments, const QString& programName,
                                    const QString& description, const ProgramOptions& own) {
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    QCommandLineOption portOption(
        "port",
        "Serial port: COM1 (default) … COMn for /dev/ttyS0 …, a device path such as /dev/ttyUSB0, or sim for the "
        "simulated hardware (sim:unplug-after=2s and sim:flood=BYTES_PER_SECOND inject faults; sim:adapter=16550|ftdi|"
        "cp210x|ch341 puts a model of that serial adapter in front of it, sim:adapter=ft232r-bitbang a model of an "
        "FTDI chip in bit-bang mode). ftdi drives the first FTDI chip (ftdi:SERIAL the one with that serial number) "
        "in bit-bang mode; its /dev/ttyUSB* is gone while the program runs.",
        "NAME", "COM1");
    QCommandLineOption traceOption("trace", "With --port sim: write TXD, RTS and DTR to FILE as a Value Change Dump.",
                                   "FILE");
    QCommandLineOption listOption("list-ports",
                                  "List the serial ports and FTDI chips of this machine with their drivers, what each "
                                  "is and what the panel programs can rely on there; and sim.");
    QCommandLineOption helpOption(QStringList{"h", "help"}, "Show this help.");
    QCommandLineOption versionOption("version", "Show the version.");
    parser.addOptions({portOption, traceOption});
    parser.addOptions(own.options);
    parser.addOptions({listOption, helpOption, versionOption});
    for (const ProgramOptions::Positional& p : own.positional)
        parser.addPositionalArgument(p.name, p.description, p.syntax);

    CommandLineOutcome out;
    auto usageError = [&](const QString& why) { return usageErrorOutcome(programName, why); };
    if (!parser.parse(arguments)) return usageError(parser.errorText());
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
        std::vector<platform::PortListRow> rows;
        for (const platform::PortDescription& p : platform::describeSerialPorts())
            rows.push_back(platform::portListRow(p));
        for (platform::PortListRow& r : platform::ftdiPortListRows(platform::findFtdiDevices()))
            rows.push_back(std::move(r));
        std::string adapters;
        for (std::string_view a : sim::kAdapterNames) adapters += (adapters.empty() ? "" : "|") + std::string(a);
        adapters += "|" + std::string(kBitBangAdapter);
        rows.push_back({"sim", "-", "simulated",
                        "the simulated hardware on a 16550 line; sim:adapter=" + adapters +
                            " puts a model of that adapter in front of it"});
        out.output = QString::fromStdString(platform::formatPortList(rows));
        return out;
    }
    CommandLine line;
    line.port = parser.value(portOption);
    line.tracePath = parser.value(traceOption);
    if (line.port.isEmpty()) return usageError("--port needs a port name");
    if (parser.isSet(traceOption) && line.tracePath.isEmpty()) return usageError("--trace needs a file name");
    // The port name itself is read once, by openPort().
    if (!line.tracePath.isEmpty() && !isSimulatedPortName(line.port.toStdString()))
        return usageError("--trace records the simulated line; use it with --port sim");
    if (own.read) {
        const QString why = own.read(parser);
        if (!why.isEmpty()) return usageError(why);
    }
    out.run = line;
    return out;
}

}  // namespace app
