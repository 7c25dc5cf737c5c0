#pragma once
// The program loop as the shell runs it, watched: how often it steps the
// program and when the event pump runs. After a fault a program must wait
// for events (timer ticks, the user) instead of stepping in a tight loop.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/loop/program_loop.h"
#include "platform/loop/virtual_event_pump.h"

namespace testing_support {

class CountedProgram final : public platform::LoopProgram {
public:
    explicit CountedProgram(platform::LoopProgram& program) : program_(program) {}
    bool finished() const override { return program_.finished(); }
    bool busy() const override { return program_.busy(); }
    void step() override {
        ++steps;
        program_.step();
    }
    void quit() override { program_.quit(); }
    std::string portLost(const platform::PortError& e) override { return program_.portLost(e); }

    std::uint64_t steps = 0;

private:
    platform::LoopProgram& program_;
};

// Runs the production loop on the virtual clock until the program finishes
// (a scripted close), noting the line time of every event pass and how many
// steps had been taken by then.
struct WatchedLoop {
    struct Pass {
        platform::Nanos time;
        std::uint64_t stepsSoFar;
    };

    WatchedLoop(platform::VirtualEventPump& pump, platform::LoopProgram& program) : pump_(pump), counted_(program) {}

    void run() {
        pump_.onPass = [this] { passes.push_back({pump_.clock().now(), counted_.steps}); };
        platform::runProgramLoop(pump_, counted_, [this](const std::string& m) { portLostReports.push_back(m); });
        pump_.onPass = nullptr;
    }

    // Passes at or after line time t.
    std::vector<Pass> passesFrom(platform::Nanos t) const {
        std::vector<Pass> out;
        for (const Pass& p : passes)
            if (p.time >= t) out.push_back(p);
        return out;
    }
    std::uint64_t steps() const { return counted_.steps; }

    std::vector<Pass> passes;
    std::vector<std::string> portLostReports;  // what the loop reported of a lost port

private:
    platform::VirtualEventPump& pump_;
    CountedProgram counted_;
};

// A lost port reads the same in every program, and once: what can no longer
// be driven, the device with the cause and what the port was doing when it
// met it (one of `doing`: a step's own operations on the line), what has
// stopped, and what to do now.
inline void expectOneLostPortReport(const std::vector<std::string>& reports, const std::string& driven,
                                    const std::vector<std::string>& doing, const std::string& whatToDo) {
    ASSERT_EQ(reports.size(), 1u) << "one report, not one per step";
    const std::string& r = reports[0];
    bool named = false;
    for (const std::string& d : doing)
        named = named || r.starts_with("The " + driven + " can no longer be driven: sim: input/output error while " +
                                       d + " (the device was unplugged). ");
    EXPECT_TRUE(named) << r;
    EXPECT_TRUE(r.ends_with(whatToDo + ".")) << "what to do: " << r;
}

// What a scan does on the line, where a lost panel shows.
inline const std::vector<std::string> kScanOperations = {"writing", "setting RTS", "setting DTR"};

}  // namespace testing_support
