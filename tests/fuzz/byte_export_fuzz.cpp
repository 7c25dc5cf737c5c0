// libFuzzer target: Vudi's byte exports (C header, JSON, Python) read back.
// Any bytes, read as each of the three, are refused with a message naming
// the file, or give frames within the store, a period and durations within
// range, and an animation that exports and reads back as itself. The bytes
// are also read behind the start of a sound export of each kind (its
// Options line, its count and period, the frames array opened), so that the
// frame and byte checks are reached at once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "animation/firmware_export.h"
#include "animation/firmware_import.h"

namespace {

using animation::ByteExport;

void check(bool ok) {
    if (!ok) std::abort();
}

QByteArray exported(ByteExport kind, const animation::Animation& a) {
    switch (kind) {
        case ByteExport::Header: return animation::exportHeader(a, "fuzz");
        case ByteExport::Json: return animation::exportJson(a);
        case ByteExport::Python: return animation::exportPython(a, "fuzz");
    }
    return {};
}

void readAndCheck(const QByteArray& bytes, ByteExport kind) {
    const animation::ReadOutcome out = animation::importByteExport(bytes, "fuzz", kind);
    if (!out.animation) {
        check(out.error.startsWith("fuzz: ") && out.error.size() > 6);
        return;
    }
    const animation::Animation& a = *out.animation;
    check(a.editFrame >= 0 && a.editFrame <= animation::FrameStore::kLastFrame);
    check(a.usedFrames() == a.editFrame + 1);
    check(a.periodMs >= animation::kShortestPeriodMs && a.periodMs <= animation::kLongestPeriodMs);
    for (int f = 0; f < a.usedFrames(); ++f)
        check(a.shownMs(f) >= animation::kShortestDurationMs && a.shownMs(f) <= animation::kLongestDurationMs);
    for (ByteExport again : {ByteExport::Header, ByteExport::Json, ByteExport::Python}) {
        const animation::ReadOutcome back = animation::importByteExport(exported(again, a), "fuzz", again);
        check(back.animation && *back.animation == a);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (ByteExport kind : {ByteExport::Header, ByteExport::Json, ByteExport::Python}) readAndCheck(bytes, kind);
    readAndCheck(
        "/* Options: --layout rows --bit-order msb --invert --frames stored */\n"
        "#define F_FRAME_COUNT 2\n#define F_PERIOD_MS 100\n"
        "static const unsigned char f_frames[F_FRAME_COUNT][7] F_STORAGE = {\n" +
            bytes,
        ByteExport::Header);
    readAndCheck(
        "# Options: --layout columns --bit-order lsb --frames playing\n"
        "FRAME_COUNT = 2\nPERIOD_MS = 50\nDURATIONS_MS = [50, 300]\nFRAMES = [\n" +
            bytes,
        ByteExport::Python);
    readAndCheck(R"({"frameCount": 2, "periodMs": 100, "layout": "rows", "bitOrder": "lsb", "inverted": false, )"
                 R"("durationsMs": [100, 25], "frames": [)" +
                     bytes,
                 ByteExport::Json);
    return 0;
}
