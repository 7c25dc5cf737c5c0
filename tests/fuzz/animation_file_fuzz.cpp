// libFuzzer target: the animation file reader. Any bytes are either refused
// with a message or read as an animation whose frame numbers and period are
// in range, and which the writer turns back into a text read as the same.
// The bytes are also read inside a sound file's frame list and after its
// format and version, so that the checks behind the header are reached at
// once rather than after the fuzzer has found the header by itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "animation/animation_file.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void readBack(const QByteArray& text) {
    const animation::ReadOutcome out = animation::animationFromJson(text);
    if (!out.animation) {
        check(!out.error.isEmpty());
        return;
    }
    const animation::Animation& a = *out.animation;
    check(a.editFrame >= 0 && a.editFrame <= animation::FrameStore::kLastFrame);
    check(a.periodMs >= animation::kShortestPeriodMs && a.periodMs <= animation::kLongestPeriodMs);
    const animation::ReadOutcome again = animation::animationFromJson(animation::animationToJson(a, out.recordedFile));
    check(again.animation && *again.animation == a && again.recordedFile == out.recordedFile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    readBack(bytes);
    readBack(R"({"format": "vudi-animation", "version": 1, "periodMs": 100, "editFrame": 0, "frames": [)" + bytes +
             "]}");
    readBack(R"({"format": "vudi-animation", "version": 1, )" + bytes);
    return 0;
}
