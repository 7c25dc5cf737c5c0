/*
 * Encodes an animation into the bytes of one of several formats and writes them to a file. The
 * exportAnimation overload without a format finds it from the suffix and passes on to the other,
 * which first reduces the animation to the part to export, then builds all the bytes in memory and
 * writes them last. An encoding error thus returns before the target file is touched. The GIF
 * encoder is driven through giflib in the fixed order of screen, loop extension, then a control
 * block and pixels for each frame.
 */
#include "animation/animation_export.h"

#include <gif_lib.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <memory>
#include <vector>

#include "animation/animation_file.h"
#include "animation/lamp_picture.h"

namespace animation {
namespace {

// giflib hands its output to this function; UserData is the buffer given to EGifOpen. Returning
// less than `length` would count as a failed write.
int writeToBuffer(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// Closes the encoder on the early returns of exportGif. The closing error is dropped because those
// paths already report an earlier one.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        EGifCloseFile(gif, &ignored);
    }
};

}  // namespace

// Only the text after the last dot counts, so "walk.v2.GIF" is a GIF. Cells is never returned, as
// it shares \"png\" with LampGrid and must be asked for by format.
std::optional<ExportFormat> exportFormatFor(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "h") return ExportFormat::Header;
    if (suffix == "json") return ExportFormat::Json;
    if (suffix == "py") return ExportFormat::Python;
    if (suffix == "png") return ExportFormat::LampGrid;
    if (suffix == "gif") return ExportFormat::Gif;
    if (suffix == "vudi") return ExportFormat::AnimationFile;
    return std::nullopt;
}

QString suffixOf(ExportFormat format) {
    // There is no default case, so a compiler can warn when a new format is missing here.
    switch (format) {
        case ExportFormat::Header: return "h";
        case ExportFormat::Json: return "json";
        case ExportFormat::Python: return "py";
        case ExportFormat::LampGrid:
        case ExportFormat::Cells: return "png";
        case ExportFormat::Gif: return "gif";
        case ExportFormat::AnimationFile: return "vudi";
    }
    return {};
}

QImage exportLampGrid(const Animation& a) {
    const int n = a.usedFrames();
    return lamp_picture::frames(a.frames, 0, n, true, lamp_picture::gridColumns(n));
}

QImage exportCells(const Animation& a) {
    const int n = a.usedFrames();
    QImage out(n * panel::kColumns, panel::kRows, QImage::Format_Mono);
    out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // A new QImage has undefined pixels, so the unlit cells need this fill; the loop sets only the
    // lit ones. Cells are numbered down the columns: with seven rows, cell 10 of frame 2 is column
    // 1, row 3, and lands on pixel (15, 3).
    out.fill(0);
    for (int f = 0; f < n; ++f)
        for (int c = 0; c < panel::kColumns; ++c)
            for (int r = 0; r < panel::kRows; ++r)
                if (a.frames.cell(f, panel::kRows * c + r)) out.setPixel(f * panel::kColumns + c, r, 1);
    return out;
}

int gifDelayCentiseconds(int periodMs, int frame) {
    // The rounded moment at which frame f starts. Taking differences of such moments keeps
    // rounding errors from adding up: at 25 ms they are 0, 3, 5, 8, which gives delays of 3, 2 and
    // 3.
    auto until = [periodMs](qint64 f) { return (f * periodMs + 5) / 10; };
    return int(until(frame + 1) - until(frame));
}

std::vector<int> gifDelaysCentiseconds(const Animation& a) {
    std::vector<int> delays;
    qint64 start = 0;
    for (int f = 0; f < a.usedFrames(); ++f) {
        const qint64 end = start + a.shownMs(f);
        // Both ends are rounded from the exact running time. Frames of 25, 40 and 25 ms end at 25,
        // 65 and 90 ms, rounded to 3, 7 and 9, so the delays are 3, 4 and 2: together exactly 90
        // ms.
        delays.push_back(int((end + 5) / 10 - (start + 5) / 10));
        start = end;
    }
    return delays;
}

std::optional<QByteArray> exportGif(const Animation& a, QString* error) {
    QByteArray bytes;
    int code = 0;
    auto fail = [&](int c) -> std::optional<QByteArray> {
        if (error) *error = QString("the GIF encoder failed: %1").arg(GifErrorString(c));
        return std::nullopt;
    };
    // Declared after `bytes` and so destroyed before it: closing the encoder can still write to
    // the buffer.
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&bytes, writeToBuffer, &code));
    if (!gif) return fail(code);
    EGifSetGifVersion(gif.get(), true);  // GIF89a: delays and looping

    const int n = a.usedFrames();
    // The first frame supplies the one palette of the file. Later images are written as bare
    // colour indexes against it, so lamp_picture must give every frame its colours in the same
    // order.
    const QImage first = lamp_picture::frames(a.frames, 0, 1, false);
    // A palette of a power of two entries; the lamps need four or fewer.
    std::vector<GifColorType> colours(4, GifColorType{0, 0, 0});
    for (int i = 0; i < first.colorCount() && i < 4; ++i) {
        const QRgb c = first.color(i);
        colours[std::size_t(i)] = GifColorType{GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
    }
    // giflib makes its own copy of the colours and returns null when it cannot.
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> palette(GifMakeMapObject(4, colours.data()),
                                                                       GifFreeMapObject);
    const int side = lamp_picture::kFrameSide;
    if (!palette || EGifPutScreenDesc(gif.get(), side, side, 2, 0, palette.get()) == GIF_ERROR) return fail(gif->Error);

    // The NETSCAPE2.0 extension: loop for ever.
    static const GifByteType loopForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif.get(), 3, loopForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif.get()) == GIF_ERROR)
        return fail(gif->Error);

    const std::vector<int> delays = gifDelaysCentiseconds(a);
    for (int f = 0; f < n; ++f) {
        const QImage picture = lamp_picture::frames(a.frames, f, 1, false);
        // An index above 3 would point outside the palette written at the start.
        if (picture.colorCount() > 4) {
            if (error) *error = "the lamps need more than four colours";
            return std::nullopt;
        }
        // A control block applies to the image that follows it, so it has to be written first.
        // Each image covers the whole screen, so nothing of the previous one needs clearing.
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = delays[std::size_t(f)];
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&gcb, extension);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR ||
            EGifPutImageDesc(gif.get(), 0, 0, side, side, false, nullptr) == GIF_ERROR)
            return fail(gif->Error);
        // The image is not interlaced, so the rows go out from top to bottom. giflib reads one
        // byte a pixel, which requires pictures of 8-bit indexes.
        for (int y = 0; y < side; ++y) {
            // giflib takes a non-const line but only reads it.
            auto* line = const_cast<GifPixelType*>(picture.constScanLine(y));
            if (EGifPutLine(gif.get(), line, side) == GIF_ERROR) return fail(gif->Error);
        }
    }
    // Released so that GifCloser does not close it a second time. This close is checked because it
    // writes the end of the file; it also frees the handle, hence the error comes through `code`.
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &code) == GIF_ERROR) return fail(code);
    return bytes;
}

std::optional<QString> exportAnimation(const Animation& whole, const QString& path, ExportFormat format,
                                       const ExportOptions& options) {
    const Animation a = exportedPart(whole, options);
    // Drops only the last suffix: "walk.v2.h" gives "walk.v2".
    const QString name = QFileInfo(path).completeBaseName();
    QByteArray bytes;
    // Fills `bytes` through the buffer; here an empty result means success and a string is the
    // error.
    auto png = [&](const QImage& picture) -> std::optional<QString> {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(picture)) return path + ": the PNG could not be made: " + writer.errorString();
        return std::nullopt;
    };
    switch (format) {
        case ExportFormat::Header: bytes = exportHeader(a, name, options); break;
        case ExportFormat::Json: bytes = exportJson(a, options); break;
        case ExportFormat::Python: bytes = exportPython(a, name, options); break;
        case ExportFormat::LampGrid:
            if (auto e = png(exportLampGrid(a))) return e;
            break;
        case ExportFormat::Cells:
            if (auto e = png(exportCells(a))) return e;
            break;
        case ExportFormat::Gif: {
            QString why;
            const auto gif = exportGif(a, &why);
            if (!gif) return path + ": " + why;
            bytes = *gif;
            break;
        }
        case ExportFormat::AnimationFile: bytes = animationToJson(a); break;
    }
    return writeFileAtomically(path, bytes);
}

std::optional<QString> exportAnimation(const Animation& a, const QString& path, const ExportOptions& options) {
    if (const auto format = exportFormatFor(path)) return exportAnimation(a, path, *format, options);
    const QString suffix = QFileInfo(path).suffix();
    return path +
           ": Vudi exports to .h (C header), .json, .py (Python), .png (the frames in a grid), .gif (animated) or "
           ".vudi (an animation file); not to " +
           (suffix.isEmpty() ? QString("a name without a suffix") : "." + suffix);
}

}  // namespace animation
