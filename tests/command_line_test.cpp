/*
 * Feeds argument lists to parseCommandLine and checks which of two outcomes comes back: `run` set,
 * with the port and trace path, or `run` empty, with an exit code and the text to print. The first
 * tests go through a helper that knows only the shared options. The last one adds a program's own
 * options and a callback that records what it was given, which shows whether a line was refused
 * before or after the program saw it.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QCommandLineParser>
#include <QCoreApplication>

using app::parseCommandLine;

namespace {

// Takes the list by value because it puts the program's name in front, where argv has it; without
// that entry the first real argument would stand in its place.
app::CommandLineOutcome parse(QStringList args) {
    args.prepend("lumatick");
    return parseCommandLine(args, "lumatick", "test");
}

}  // namespace

TEST(CommandLine, NoArgumentsDriveCom1AsAlways) {
    auto out = parse({});
    // ASSERT rather than EXPECT: the next lines dereference `run`, which is empty when the line is
    // refused.
    ASSERT_TRUE(out.run);
    EXPECT_EQ(out.run->port, "COM1");
    EXPECT_TRUE(out.run->tracePath.isEmpty());
}

TEST(CommandLine, PortAndTraceAreTaken) {
    auto out = parse({"--port", "sim", "--trace", "/tmp/t.vcd"});
    ASSERT_TRUE(out.run);
    EXPECT_EQ(out.run->port, "sim");
    EXPECT_EQ(out.run->tracePath, "/tmp/t.vcd");
    // The value joined with = must give the same port as a separate argument would.
    EXPECT_EQ(parse({"--port=/dev/ttyUSB0"}).run->port, "/dev/ttyUSB0");
}

// Every usage error in one style: the program's name, what is wrong in
// lower case with the argument as typed, and where to look.
TEST(CommandLine, UsageErrorsExitWithStatusTwoAndSayWhyInOneStyle) {
    // `why` is only the middle of the message. Of two unknown options the first is named, without
    // its value: --bogus=1 --worse gives '--bogus'. In --port sim -port the missing value is
    // reported rather than the repeat, and with the single dash as typed.
    struct Case {
        QStringList args;
        const char* why;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-bogus"}, "unknown option '-bogus'"},
        {{"--bogus=1", "--worse"}, "unknown option '--bogus'"},
        {{"--port"}, "--port needs a port name"},
        {{"--port", "sim", "-port"}, "-port needs a port name"},
        {{"--port", ""}, "--port needs a port name"},
        {{"--trace"}, "--trace needs a file name"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--trace", "/tmp/t.vcd"}, "--trace records the simulated line; use it with --port sim"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--port", "sim", "--port", "COM2"}, "--port is given more than once"},
        {{"--port=sim", "--port", "sim"}, "--port is given more than once"},
        {{"--port", "sim", "--trace", "a.vcd", "--trace", "b.vcd"},
         "--trace is given more than once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        auto out = parse(c.args);
        EXPECT_FALSE(out.run);
        EXPECT_EQ(out.exitCode, 2);
        // Compares the whole output, so extra text or a missing final newline fails too.
        EXPECT_EQ(out.output.toStdString(), "lumatick: " + std::string(c.why) + "\nTry 'lumatick --help'.\n");
    }
    // A single dash is as good as two for a known option.
    auto out = parse({"-port", "sim"});
    ASSERT_TRUE(out.run);
    EXPECT_EQ(out.run->port, "sim");
}

TEST(CommandLine, InformationalOptionsPrintAndExitZero) {
    int argc = 1;
    char name[] = "lumatick";
    char* argv[] = {name, nullptr};
    // QCoreApplication keeps using argc and argv, so both are declared before it and outlive it.
    QCoreApplication app(argc, argv);
    for (const char* option : {"--help", "--version", "--list-ports"}) {
        SCOPED_TRACE(option);
        auto out = parse({option});
        EXPECT_FALSE(out.run);
        EXPECT_EQ(out.exitCode, 0);
        EXPECT_FALSE(out.output.isEmpty());
    }
    // Skipping empty parts drops the piece after a final newline, so last() is a real entry. Only
    // that entry is checked, since the ports listed before it depend on the machine.
    const QStringList ports = parse({"--list-ports"}).output.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(ports.isEmpty());
    EXPECT_TRUE(ports.last().startsWith("sim ")) << qPrintable(ports.last());
    EXPECT_TRUE(ports.last().contains("adapter=16550|ftdi|cp210x|ch341")) << qPrintable(ports.last());
    EXPECT_TRUE(parse({"--help"}).output.contains("--port"));
    EXPECT_TRUE(parse({"--help"}).output.contains("COMn is /dev/ttyS(n-1)"));
}

TEST(CommandLine, AProgramsOwnOptionsReachItAndItsRefusalsAreUsageErrors) {
    struct Seen {
        int reads = 0;
        QString speed;
        QStringList files;
    };
    // The callback's string is the verdict: empty accepts the line, anything else becomes the
    // usage error. It holds a reference to `seen`, which must therefore outlive the parse.
    auto withOwn = [](Seen& seen) {
        app::ProgramOptions own;
        own.options = {{"speed", "How fast.", "N"}};
        own.positional = {{"FILE", "The file to open.", "[FILE]"}};
        own.read = [&seen](const QCommandLineParser& parser) {
            ++seen.reads;
            seen.speed = parser.value("speed");
            seen.files = parser.positionalArguments();
            return seen.speed == "bad" ? QStringLiteral("--speed cannot be bad") : QString();
        };
        return own;
    };
    auto parseOwn = [&](Seen& seen, const QStringList& args) {
        return parseCommandLine(QStringList{"lumatick"} + args, "lumatick", "test", withOwn(seen));
    };
    {
        Seen seen;
        auto out = parseOwn(seen, {"--port", "sim", "--speed", "3", "f.vudi"});
        ASSERT_TRUE(out.run);
        EXPECT_EQ(out.run->port, "sim");
        EXPECT_EQ(seen.reads, 1);
        EXPECT_EQ(seen.speed, "3");
        EXPECT_EQ(seen.files, QStringList{"f.vudi"});
    }
    // `reason` need only occur somewhere in the output. One FILE is declared, so 'two' is the
    // argument refused; --speed bad is well formed for the shell, so the callback runs once and
    // refuses it itself.
    struct Refused {
        QStringList args;
        const char* reason;
        int reads;  // the program reads only a line the shell has accepted
    } refused[] = {
        {{"--speed", "bad"}, "lumatick: --speed cannot be bad", 1},
        {{"one", "two"}, "unexpected argument 'two'", 0},
        {{"--speed"}, "--speed", 0},
        {{"--trace", "/tmp/t.vcd", "--speed", "1"}, "--port sim", 0},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        // A fresh record for each case keeps `reads` from adding up across them.
        Seen seen;
        auto out = parseOwn(seen, r.args);
        EXPECT_FALSE(out.run);
        EXPECT_EQ(out.exitCode, 2);
        EXPECT_TRUE(out.output.contains(r.reason)) << out.output.toStdString();
        EXPECT_EQ(seen.reads, r.reads);
    }
    // Help shows the program's options along with the shared ones, yet ends the parse before the
    // callback runs, hence no reads.
    Seen seen;
    auto help = parseOwn(seen, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.contains("--speed <N>")) << help.output.toStdString();
    EXPECT_TRUE(help.output.contains("[FILE]")) << help.output.toStdString();
    EXPECT_EQ(seen.reads, 0);
}
