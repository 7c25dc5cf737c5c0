// libFuzzer target: pictures imported as frames. Any bytes are refused with
// a message naming the file, or give frames within the store and a period
// within range; a GIF cut short says so. The bytes are also tried behind a
// GIF's signature and a small screen, so that giflib's path (the bounded
// screen, the disposal, interlaced lines, images out of the screen) is
// reached at once.

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "animation/image_import.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void importAndCheck(const QByteArray& bytes) {
    const animation::OpenOutcome out = animation::importImageData(bytes, "fuzz.gif", 100);
    check(out.fromImage);
    if (!out.animation) {
        check(out.error.startsWith("fuzz.gif: "));
        return;
    }
    check(out.error.isEmpty());
    check(out.notice.isEmpty() || out.notice.startsWith("fuzz.gif: "));
    check(out.animation->editFrame >= 0 && out.animation->editFrame <= animation::FrameStore::kLastFrame);
    check(out.animation->periodMs >= animation::kShortestPeriodMs &&
          out.animation->periodMs <= animation::kLongestPeriodMs);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    importAndCheck(bytes);
    // A GIF89a of a 16 x 16 screen with a global map of 4 colours, then the bytes.
    static const char kHead[] = "GIF89a\x10\x00\x10\x00\x81\x00\x00";
    QByteArray gif(kHead, sizeof kHead - 1);
    gif += QByteArray(12, '\x80');
    gif += bytes;
    importAndCheck(gif);
    return 0;
}
