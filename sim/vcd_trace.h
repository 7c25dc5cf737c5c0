#pragma once
// Writes the simulated line as a Value Change Dump for PulseView or GTKWave:
// 1-bit wires TXD (1 = mark), RTS and DTR (1 = asserted), timescale 1 ns.

#include <cstdio>
#include <string>

#include "sim/simulated_line.h"

namespace sim {

class VcdTrace final : public sim::LineListener {
public:
    // Throws std::runtime_error naming the file when it cannot be written.
    VcdTrace(const std::string& path, const platform::LineLevels& initial);
    ~VcdTrace() override;
    VcdTrace(const VcdTrace&) = delete;
    VcdTrace& operator=(const VcdTrace&) = delete;

    void onLineEvent(const platform::LineEvent& event) override;
    void onLineClosed(platform::Nanos t) override;
    // Flushes and closes the file; later events are ignored. Throws on a write error.
    void finish();

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    platform::Nanos lastTime_ = 0;
};

}  // namespace sim
