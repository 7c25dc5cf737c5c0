// Vudi's files on this machine's disk: the recovery copy of a full store (the
// UI thread's part, which holds the scan, and the whole write with its fsync,
// which the writer's thread does), reading a full file, and exports of 1001
// frames; picture bombs imported (time and the peak memory of a process
// that does nothing else).

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>

#include "animation/animation_export.h"
#include "animation/animation_file.h"
#include "animation/image_import.h"
#include "animation/recovery_store.h"
#include "bench/bench_main.h"
#include "gif_writer.h"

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
        if (store.keep(a, "/home/user/walk.vudi")) bench::fail(state, "the copy could not be kept");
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
        if (store.keepNow(a, "/home/user/walk.vudi")) bench::fail(state, "the copy could not be kept");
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
        if (animation::exportAnimation(a, dir.filePath(name))) bench::fail(state, "the export failed");
}
BENCHMARK_CAPTURE(BM_Export, gif, "a.gif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, png, "a.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, header, "a.h")->Unit(benchmark::kMillisecond);

// Each import in a child process of its own, so that its peak resident
// memory (which counts the pages it shares with this process, some 20 MB of
// libraries and the bench) is its own.
void BM_ImportPictureBomb(benchmark::State& state, int which) {
    using testing_support::GifImage;
    QByteArray bytes;
    if (which == 0 || which == 1) {
        // A thousand and two (or one) one-pixel images on a 5600 x 5600 screen.
        std::vector<GifImage> dots(which == 0 ? 1002 : 1001);
        for (std::size_t i = 0; i < dots.size(); ++i) dots[i] = {int(i * 5 % 5600), int(i * 7 % 5600), 1, 1, 1};
        bytes = testing_support::gifBytes(5600, 5600, dots);
    } else if (which == 2) {
        // One image of 65535 x 65535 claimed, one pixel's data.
        bytes = testing_support::gifBytes(65535, 65535, {{0, 0, 1, 1, 1}});
        const qsizetype at = bytes.indexOf(',', 13);
        for (int k : {5, 6, 7, 8}) bytes[at + k] = char(0xFF);
    } else {
        // 1001 images of 316 x 316 pixels, each whole (100 million pixels decoded, the most).
        bytes = testing_support::gifBytes(316, 316, std::vector<GifImage>(1001, GifImage{0, 0, 316, 316, 1}));
    }
    double peakMb = 0;
    bool imported = false;
    for (auto _ : state) {
        const pid_t child = ::fork();
        if (child == 0) {
            const animation::OpenOutcome out = animation::importImageData(bytes, "bomb.gif", 100);
            ::_exit(out.animation ? 0 : 3);
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        peakMb = std::max(peakMb, double(usage.ru_maxrss) / 1024.0);
        imported = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    state.counters["file_KB"] = double(bytes.size()) / 1024.0;
    state.counters["peak_MB"] = peakMb;
    state.counters["imported"] = imported;
}
BENCHMARK_CAPTURE(BM_ImportPictureBomb, dots1002_on_5600x5600, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImportPictureBomb, dots1001_on_5600x5600, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImportPictureBomb, image_claiming_65535x65535, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImportPictureBomb, images1001_of_316x316, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
