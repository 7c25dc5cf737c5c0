#pragma once
// How every benchmark ends. An error (the panel latched a bad transfer, what
// a benchmark counts stayed at zero, the port was lost) is shown on the
// benchmark's line and makes the run's exit status non-zero: a benchmark
// that measured nothing must not pass for one that measured. No Qt here.

#include <benchmark/benchmark.h>

#include <string>

namespace bench {

inline bool& anyFailed() {
    static bool failed = false;
    return failed;
}

// The benchmark's line says why; the run ends with status 1.
inline void fail(benchmark::State& state, const std::string& why) {
    anyFailed() = true;
    state.SkipWithError(why.c_str());
}

// `count` is what the benchmark counts (passes the panel latched, frame
// steps the line played, bytes at the far end); zero means it measured
// nothing, and its figures are not to be read.
inline bool requireCounted(benchmark::State& state, const char* what, double count) {
    if (count > 0) return true;
    fail(state, std::string(what) + " stayed at zero: nothing was measured");
    return false;
}

// Runs the registered benchmarks: 0, or 1 when any of them failed.
inline int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return anyFailed() ? 1 : 0;
}

}  // namespace bench
