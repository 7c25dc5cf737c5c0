/*
 * Walks a GIF held in memory record by record with giflib, either to total its images and pixels
 * or to compose them into bounded pictures for a handler. giflib reads strictly forward, so each
 * record's data is consumed or skipped before the next record type is asked for. Each pass opens
 * its own reader at the first byte. When composing, a graphic control extension sets the state for
 * the image after it, that image's lines are sampled into one lasting picture, and its disposal is
 * carried out only when the next image arrives.
 */
#include "animation/gif_pictures.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace animation {
namespace {

// A view of the caller's bytes and the read position. giflib keeps a pointer to it, so it must
// outlive the GifPtr; both readers declare it first for that reason.
struct Source {
    QByteArrayView bytes;
    qsizetype at = 0;
};

// giflib's read callback. With 10 bytes left and 16 asked for it copies 10 and returns 10, then 0;
// giflib takes the short count as a failed read.
int readFromMemory(GifFileType* gif, GifByteType* to, int n) {
    auto* s = static_cast<Source*>(gif->UserData);
    const qsizetype count = std::min<qsizetype>(n, s->bytes.size() - s->at);
    if (count <= 0) return 0;
    std::memcpy(to, s->bytes.data() + s->at, std::size_t(count));
    s->at += count;
    return int(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

GifPtr openGif(Source& source, QString* error) {
    int code = 0;
    GifPtr gif(DGifOpen(&source, readFromMemory, &code));
    if (!gif && error) *error = QString::fromLatin1(GifErrorString(code)).toLower();
    return gif;
}

// Skips the rest of an extension or of an image's data: false when the file
// ends inside it.
bool skipExtension(GifFileType* gif) {
    // giflib sets block to null at the empty sub-block that closes an extension, which ends the
    // loop.
    GifByteType* block = nullptr;
    do {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    } while (block);
    return true;
}

// Must directly follow DGifGetImageDesc. It steps over the compressed sub-blocks without unpacking
// them, so the cost follows the file's size, not the image's.
bool skipImageData(GifFileType* gif) {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

// giflib keeps a record of every image described (SavedImages), which this
// reader never uses: dropped after each image, so that it stays small.
void dropSavedImages(GifFileType* gif) {
    if (gif->SavedImages) {
        for (int i = 0; i < gif->ImageCount; ++i) {
            SavedImage& s = gif->SavedImages[i];
            if (s.ImageDesc.ColorMap) GifFreeMapObject(s.ImageDesc.ColorMap);
            GifFreeExtensions(&s.ExtensionBlockCount, &s.ExtensionBlocks);
            free(s.RasterBits);
        }
        free(gif->SavedImages);
        gif->SavedImages = nullptr;
    }
    // The count goes back to 0 together with the null pointer: giflib then allocates room for one
    // record and writes it at index ImageCount.
    gif->ImageCount = 0;
}

// Where the picture samples the screen: picture column i shows screen column
// sample[i]; `of[x]` is the picture column that shows screen column x, or -1.
struct Sampling {
    // Takes the screen column under each picture column's centre: screen 10 and picture 4 give
    // sample {1, 3, 6, 8}, so of[3] is 1 and of[4] is -1. The picture must not be larger than the
    // screen; sample then rises strictly, as the binary search in readGifPictures needs.
    std::vector<int> sample;
    std::vector<int> of;
    Sampling(int screen, int picture) : sample(std::size_t(picture)), of(std::size_t(screen), -1) {
        for (int i = 0; i < picture; ++i) {
            const int x = std::min(screen - 1, int((qint64(2 * i + 1) * screen) / (2 * qint64(picture))));
            sample[std::size_t(i)] = x;
            of[std::size_t(x)] = i;
        }
    }
};

}  // namespace

bool isGif(QByteArrayView bytes) {
    return bytes.size() >= 6 &&
           (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0);
}

// The error is set only when opening fails. Damage further on ends the walk quietly with the
// totals so far, including an image whose header was read but whose data is cut.
GifSurvey surveyGif(QByteArrayView bytes, QString* error) {
    GifSurvey survey;
    Source source{bytes};
    GifPtr gif = openGif(source, error);
    if (!gif) return survey;
    survey.screenWidth = gif->SWidth;
    survey.screenHeight = gif->SHeight;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return survey;
        if (type == TERMINATE_RECORD_TYPE) return survey;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR || (block && !skipExtension(gif.get())))
                return survey;
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return survey;
            ++survey.images;
            // Widened before multiplying, since 65535 x 65535 does not fit in an int.
            survey.pixels += qint64(gif->Image.Width) * gif->Image.Height;
            dropSavedImages(gif.get());
            if (!skipImageData(gif.get())) return survey;
        } else {
            return survey;
        }
    }
}

QSize boundedPictureSize(int width, int height, qint64 most) {
    const qint64 area = qint64(width) * height;
    if (area <= most) return {width, height};
    const int side = std::min(width, height), length = std::max(width, height);
    int w = 0, h = 0;
    if (side > 0 && length % side == 0 && length != side) {
        // n square frames: each sampled to the same smaller square.
        const qint64 n = length / side;
        // One whole s for every frame keeps the length a multiple of the side. 2000 x 200 with
        // most 65536: n = 10, s = 80, giving 800 x 80.
        const int s = std::clamp(int(std::sqrt(double(most) / double(n))), 1, side);
        w = width > height ? int(n * s) : s;
        h = width > height ? s : int(n * s);
    } else {
        // The same factor on both sides: 1000 x 600 with most 65536 gives k = 0.3305 and 330 x
        // 198. A thin side is held to 1, and the loop takes any excess off the longer side.
        const double k = std::sqrt(double(most) / double(area));
        w = std::clamp(int(width * k), 1, width);
        h = std::clamp(int(height * k), 1, height);
        while (qint64(w) * h > most) (w > h ? w : h)--;
    }
    return {w, h};
}

// If opening fails, error is set without cutShort. The handler gets the same picture each time; a
// QImage copy it keeps is unaffected, because scanLine detaches shared pixels before the next
// change.
GifOutcome readGifPictures(QByteArrayView bytes, qint64 mostPixels,
                           const std::function<bool(const QImage&, int delayMs)>& onPicture) {
    GifOutcome out;
    Source source{bytes};
    GifPtr gif = openGif(source, &out.error);
    if (!gif) return out;

    // The screen; a file that gives none is as large as its first image.
    int screenW = gif->SWidth, screenH = gif->SHeight;
    const ColorMapObject* globalMap = gif->SColorMap;
    bool screenKnown = screenW > 0 && screenH > 0;

    QImage picture, saved;
    std::unique_ptr<Sampling> across, down;
    // Runs once, here or at the first image. Until then picture, across and down are empty, so
    // nothing may draw before it.
    auto setUpScreen = [&](int w, int h) {
        screenW = w;
        screenH = h;
        const QSize size = boundedPictureSize(w, h, mostPixels);
        const int pw = size.width(), ph = size.height();
        picture = QImage(pw, ph, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        across = std::make_unique<Sampling>(w, pw);
        down = std::make_unique<Sampling>(h, ph);
    };
    if (screenKnown) setUpScreen(screenW, screenH);

    // The graphic control of the next image.
    int disposal = DISPOSAL_UNSPECIFIED, transparent = NO_TRANSPARENT_COLOR, delayMs = 0;
    // What the last image leaves for the next: its area in picture pixels and how.
    struct Leave {
        int mode = DISPOSAL_UNSPECIFIED;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // picture columns and rows [x0, x1), [y0, y1)
    } leave;
    std::vector<GifByteType> line;

    auto cut = [&](const char* where) {
        out.cutShort = true;
        out.error = QString::fromLatin1(where);
        return out;
    };

    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return cut("before its end mark");
        if (type == TERMINATE_RECORD_TYPE) return out;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return cut("inside an extension");
            // block[0] is the sub-block's length, so the control bytes start at block + 1.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock gcb{};
                DGifExtensionToGCB(block[0], block + 1, &gcb);
                disposal = gcb.DisposalMode;
                transparent = gcb.TransparentColor;
                // GIF delays are in hundredths of a second: 10 becomes 100 ms.
                delayMs = gcb.DelayTime * 10;
            }
            if (block && !skipExtension(gif.get())) return cut("inside an extension");
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return cut("before its end mark");
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return cut("inside an image's header");
        const GifImageDesc desc = gif->Image;
        // The colours, copied before the record of the image is dropped.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : globalMap;
        // Full 256 entries, so that any byte is a valid index. Indices beyond the colour map stay
        // not opaque and leave the picture as it was.
        std::vector<QRgb> colours(256, qRgb(0, 0, 0));
        std::vector<bool> opaque(256, false);
        if (map)
            for (int i = 0; i < std::min(256, map->ColorCount); ++i) {
                colours[std::size_t(i)] = qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
                opaque[std::size_t(i)] = i != transparent;
            }
        const bool interlaced = desc.Interlace;
        dropSavedImages(gif.get());
        if (!screenKnown) {
            screenKnown = true;
            setUpScreen(std::max(1, desc.Left + desc.Width), std::max(1, desc.Top + desc.Height));
        }

        // The last image goes as it asked.
        if (leave.mode == DISPOSE_BACKGROUND) {
            // Cleared to transparent, not to the file's background colour, and only within that
            // image's area.
            for (int y = leave.y0; y < leave.y1; ++y) {
                auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
                std::fill(row + leave.x0, row + leave.x1, QRgb(0));
            }
        } else if (leave.mode == DISPOSE_PREVIOUS && !saved.isNull()) {
            picture = saved;
        }
        // Saved after the last image's disposal and before this one draws, so that it holds
        // exactly what this image covers.
        if (disposal == DISPOSE_PREVIOUS) saved = picture.copy();

        // The picture columns and rows inside the image.
        auto firstInside = [](const std::vector<int>& sample, int from) {
            // The first picture column or row sampled at or after `from`. With sample {1, 3, 6,
            // 8}, an image at 3 of width 4 gives [1, 3). One that runs past the screen ends at the
            // last column, and one between samples gives an empty range.
            return int(std::lower_bound(sample.begin(), sample.end(), from) - sample.begin());
        };
        const int x0 = firstInside(across->sample, desc.Left), x1 = firstInside(across->sample, desc.Left + desc.Width);
        const int y0 = firstInside(down->sample, desc.Top), y1 = firstInside(down->sample, desc.Top + desc.Height);
        line.resize(std::size_t(std::max(1, desc.Width)));
        for (int pass = 0, r = 0; r < desc.Height; ++r) {
            // Interlaced lines come every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
            static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
            int y = r;
            // r counts lines as they arrive, y is the row they belong to. At height 10 the passes
            // hold 2, 1, 2 and 5 lines, so r = 4 is the second line of the third pass: y = 2 + 1 *
            // 4 = 6.
            if (interlaced) {
                int done = 0;
                for (pass = 0; pass < 4; ++pass) {
                    const int inPass =
                        desc.Height > kStart[pass] ? (desc.Height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
                    if (r - done < inPass) {
                        y = kStart[pass] + (r - done) * kStep[pass];
                        break;
                    }
                    done += inPass;
                }
            }
            // Read even when the row is not wanted, since the lines come from one compressed
            // stream in order.
            if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) return cut("inside an image");
            const int screenY = desc.Top + y;
            // Skips rather than stops: a later interlaced line may lie higher up. It also keeps
            // the index into down->of in range.
            if (screenY >= screenH) continue;
            const int py = down->of[std::size_t(screenY)];
            if (py < 0) continue;
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(py));
            for (int px = x0; px < x1; ++px) {
                // x0 and x1 keep the sampled column within the image, so the index lies in [0,
                // Width).
                const GifByteType index = line[std::size_t(across->sample[std::size_t(px)] - desc.Left)];
                if (opaque[index]) row[px] = colours[index];
            }
        }
        leave = {disposal, x0, x1, y0, y1};
        // Reached only once all lines are decoded, so a cut image is neither counted nor passed
        // on. An image at which the handler stops is counted.
        ++out.images;
        if (!onPicture(picture, delayMs)) return out;
        // A graphic control holds for one image; without this reset, an image lacking its own
        // would inherit the last one's.
        disposal = DISPOSAL_UNSPECIFIED;
        transparent = NO_TRANSPARENT_COLOR;
        delayMs = 0;
    }
}

}  // namespace animation
