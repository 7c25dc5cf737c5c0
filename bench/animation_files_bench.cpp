// Vudi's files on this machine's disk: the recovery copy of a full store (the
// UI thread's part, which holds the scan, and the whole write with its fsync,
// which the writer's thread does), reading a full file, and exports of 1001
// frames.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "animation/animation_export.h"
#include "animation/animation_file.h"
#include "animation/recovery_store.h"

namespace {

animation::Animation fullStore() {
    animation::Animation a;
    for (int f = 0; f < animation::FrameStore::kFrames; ++f)
        for (int k = 0; k < panel::kCells; ++k) a.frames.setCell(f, k, (k * 7 + f * 13) % 5 < 2);
    a.editFrame = animation::FrameStore::kLastFrame;
    return a;
}

void BM_RecoveryCopyOnTheUiThread(benchmark::State& state) {
    QTemporaryDir dir;
    animation::RecoveryStore store(dir.path());
    const animation::Animation a = fullStore();
    for (auto _ : state) {
        if (store.keep(a, "/home/user/walk.vudi")) state.SkipWithError("the copy could not be kept");
        state.PauseTiming();
        store.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecoveryCopyOnTheUiThread)->Unit(benchmark::kMillisecond);

void BM_RecoveryCopyWritten(benchmark::State& state) {
    QTemporaryDir dir;
    animation::RecoveryStore store(dir.path());
    const animation::Animation a = fullStore();
    for (auto _ : state)
        if (store.keepNow(a, "/home/user/walk.vudi")) state.SkipWithError("the copy could not be kept");
}
BENCHMARK(BM_RecoveryCopyWritten)->Unit(benchmark::kMillisecond);

void BM_ReadAFullFile(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.vudi");
    animation::saveAnimationFile(path, fullStore());
    for (auto _ : state) benchmark::DoNotOptimize(animation::readAnimationFile(path));
}
BENCHMARK(BM_ReadAFullFile)->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& state, const char* name) {
    QTemporaryDir dir;
    const animation::Animation a = fullStore();
    for (auto _ : state)
        if (animation::exportAnimation(a, dir.filePath(name))) state.SkipWithError("the export failed");
}
BENCHMARK_CAPTURE(BM_Export, gif, "a.gif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, png, "a.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, header, "a.h")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
