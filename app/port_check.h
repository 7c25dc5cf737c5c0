#pragma once
// --check-port NAME: opens the port with DTR released throughout (the panel
// latches nothing), measures what the programs otherwise take on trust, and
// says in a short table and one verdict whether the panel programs keep the
// bits in order there (Tapstep: whether its level holds), and what to do.
// On a simulated port (sim, sim:adapter=…) the figures are the model's,
// measured on a clock of their own, and say so.

#include <optional>
#include <string>

namespace app {

enum class CheckFor { Panel, Levels };

struct PortCheckReport {
    int exitCode = 0;  // 0: measured; 1: the port could not be opened
    std::string text;  // the table, the verdict and what to do; or the reason it could not be opened
    // The verdict's own words, for the tests.
    std::string verdict;
};

// The programs' line settings: the panel's (PanelLink::kSettings) and
// Tapstep's (LevelOutput::kSettings).
const char* settingsFor(CheckFor what);

// `settings` the program's ("115200,N,8,1"); throws std::invalid_argument
// for a name that names no port (a usage error).
PortCheckReport checkPort(const std::string& name, CheckFor what, const std::string& settings);

}  // namespace app
