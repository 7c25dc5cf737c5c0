// --check-port on every adapter model: the figures come from the model (and
// say so), and each model gets the verdict it deserves; a port that cannot
// be opened ends with status 1.

#include "app/port_check.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "app/command_line.h"
#include "levels/level_output.h"
#include "panel/panel_link.h"

namespace app {
namespace {

TEST(CheckPort, MeasuresAtTheProgramsOwnSettings) {
    // Compared as text, so two copies of the string pass as long as they read the same. If a
    // program's settings changed alone, the check would measure a line that the program does not
    // use.
    EXPECT_STREQ(settingsFor(CheckFor::Panel), panel::PanelLink::kSettings);
    EXPECT_STREQ(settingsFor(CheckFor::Levels), levels::LevelOutput::kSettings);
}

// Each port name is checked twice, once for the panel programs and once for the levels. The panel
// verdict depends on the adapter: ch341 and cdc-acm fail the ordering. The levels verdict must
// begin the same way for all of them.
TEST(CheckPort, EveryAdapterModelGetsTheVerdictItDeserves) {
    const std::string inOrder = "the panel programs keep the bits in order here";
    const std::string notInOrder =
        "they cannot guarantee the order here: tcdrain returns while the bytes are still "
        "in the adapter";
    struct Case {
        const char* port;
        std::string panel;
        const char* drain;  // what the table says of tcdrain; none: no tty port
    } cases[] = {
        {"sim", inOrder, nullptr},
        {"sim:adapter=16550", inOrder, "it waited for the wire"},
        {"sim:adapter=ftdi", inOrder, "it waited for the wire"},
        {"sim:adapter=cp210x", inOrder, "it waited for the wire"},
        {"sim:adapter=ch341", notInOrder, "it did NOT wait for the wire"},
        {"sim:adapter=cdc-acm", notInOrder, "it did NOT wait for the wire"},
        {"sim:adapter=ft232r-bitbang", inOrder, nullptr},
        {"sim:adapter=ft232r-bitbang,clock=16,jitter=0.5", inOrder, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        const PortCheckReport panel = checkPort(c.port, CheckFor::Panel, panel::PanelLink::kSettings);
        EXPECT_EQ(panel.exitCode, 0) << panel.text;
        // rfind with position 0 can match only at the very start, so this is a prefix test; the
        // verdict may go on with more detail after the expected words.
        EXPECT_EQ(panel.verdict.rfind(c.panel, 0), 0u) << panel.text;
        EXPECT_NE(panel.text.find("model figures"), std::string::npos) << panel.text;
        EXPECT_NE(panel.text.find("verdict: " + panel.verdict + "\n"), std::string::npos) << panel.text;
        EXPECT_NE(panel.text.find("what to do: "), std::string::npos) << panel.text;
        // A null entry skips the check; it does not assert that the report is silent about
        // tcdrain.
        if (c.drain) {
            EXPECT_NE(panel.text.find(c.drain), std::string::npos) << panel.text;
        }
        const bool bitbang = std::string(c.port).find("bitbang") != std::string::npos;
        // Comparing two truth values tests both directions: the generator's figure must appear for
        // the bit-bang names and must be absent for the others.
        EXPECT_EQ(panel.text.find("states per baud of its generator") != std::string::npos, bitbang) << panel.text;
        // A second, separate check under the same name. An adapter refused for ordering still
        // passes here: sim:adapter=ch341 gets notInOrder above and a level that holds below.
        const PortCheckReport levels = checkPort(c.port, CheckFor::Levels, levels::LevelOutput::kSettings);
        EXPECT_EQ(levels.exitCode, 0) << levels.text;
        EXPECT_EQ(levels.verdict.rfind("Tapstep's level holds here", 0), 0u) << levels.text;
    }
}

// Three outcomes are kept apart: 0 when the port was measured, even if the verdict is bad, as for
// ch341; 1 when a well-formed name leads to a port that fails; 2 when the simulated port's name
// itself cannot be read.
TEST(CheckPort, OnTheCommandLineOfEveryProgramStatusZeroWhenMeasuredOneWhenThePortCannotBeOpened) {
    struct Case {
        const char* program;
        const char* port;
        int status;
        const char* says;
    } cases[] = {
        {"lumatick", "sim:adapter=ch341", 0, "verdict: they cannot guarantee the order here"},
        {"vudi", "sim:adapter=ftdi", 0, "verdict: the panel programs keep the bits in order here"},
        {"tapstep", "sim:adapter=cdc-acm", 0, "verdict: Tapstep's level holds here"},
        {"lumatick", "/dev/no-such-tty", 1, "/dev/no-such-tty"},
        {"tapstep", "sim:unplug-after=0ms", 1, "unplugged"},
        {"vudi", "sim:adapter=bogus", 2, "invalid simulated port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.port);
        const CommandLineOutcome out = parseCommandLine({c.program, "--check-port", c.port}, c.program, "description");
        // The check replaces the program's normal run, so the caller must exit with the status
        // instead of opening a window, also when the measurement succeeded.
        EXPECT_FALSE(out.run);
        EXPECT_EQ(out.exitCode, c.status) << out.output.toStdString();
        EXPECT_NE(out.output.toStdString().find(c.says), std::string::npos) << out.output.toStdString();
    }
}

}  // namespace
}  // namespace app
