#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using app::parseCommandLine;

namespace {

app::CommandLineOutcome parse(QStringList args) {
    args.prepend("lumatick");
    return parseCommandLine(args, "lumatick", "test");
}

}  // namespace

TEST(CommandLine, NoArgumentsDriveCom1AsAlways) {
    auto out = parse({});
    ASSERT_TRUE(out.run);
    EXPECT_EQ(out.run->port, "COM1");
    EXPECT_TRUE(out.run->tracePath.isEmpty());
}

TEST(CommandLine, PortAndTraceAreTaken) {
    auto out = parse({"--port", "sim", "--trace", "/tmp/t.vcd"});
    ASSERT_TRUE(out.run);
    EXPECT_EQ(out.run->port, "sim");
    EXPECT_EQ(out.run->tracePath, "/tmp/t.vcd");
    EXPECT_EQ(parse({"--port=/dev/ttyUSB0"}).run->port, "/dev/ttyUSB0");
}

TEST(CommandLine, UsageErrorsExitWithStatusTwoAndSayWhy) {
    struct Case {
        QStringList args;
        const char* reason;
    } cases[] = {
        {{"--bogus"}, "bogus"},
        {{"--port"}, "--port"},
        {{"--port", ""}, "--port"},
        {{"--trace"}, "--trace"},
        {{"--trace", "/tmp/t.vcd"}, "--port sim"},
        {{"stray"}, "stray"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        auto out = parse(c.args);
        EXPECT_FALSE(out.run);
        EXPECT_EQ(out.exitCode, 2);
        EXPECT_TRUE(out.output.contains(c.reason)) << out.output.toStdString();
        EXPECT_TRUE(out.output.startsWith("lumatick: ")) << out.output.toStdString();
    }
}

TEST(CommandLine, InformationalOptionsPrintAndExitZero) {
    int argc = 1;
    char name[] = "lumatick";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    for (const char* option : {"--help", "--version", "--list-ports"}) {
        SCOPED_TRACE(option);
        auto out = parse({option});
        EXPECT_FALSE(out.run);
        EXPECT_EQ(out.exitCode, 0);
        EXPECT_FALSE(out.output.isEmpty());
    }
    EXPECT_TRUE(parse({"--list-ports"}).output.endsWith("sim\n"));
    EXPECT_TRUE(parse({"--help"}).output.contains("--port"));
}
