#pragma once
// GIFs written with giflib in memory, of any screen and image sizes the
// format allows, for the tests and benchmarks of picture import. An empty
// array when giflib fails.

#include <gif_lib.h>

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace testing_support {

// One image of a GIF: where it stands on the screen, its pixels (indices
// into a black-and-white map: 0 black, 1 white, 2 transparent) and what it
// leaves for the next.
struct GifImage {
    int left = 0, top = 0, width = 1, height = 1;
    std::uint8_t fill = 1;
    int disposal = DISPOSAL_UNSPECIFIED;
};

// A GIF in memory with the given screen; any size the format allows, since
// giflib writes it line by line.
inline QByteArray gifBytes(int screenWidth, int screenHeight, const std::vector<GifImage>& images, int delayCs = 4) {
    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* data, int n) {
            static_cast<QByteArray*>(g->UserData)->append(reinterpret_cast<const char*>(data), n);
            return n;
        },
        &error);
    if (!gif) return {};
    bool ok = true;
    EGifSetGifVersion(gif, true);
    GifColorType colours[4] = {{0, 0, 0}, {255, 255, 255}, {128, 0, 0}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    ok = ok && EGifPutScreenDesc(gif, screenWidth, screenHeight, 2, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    for (const GifImage& image : images) {
        GraphicsControlBlock gcb{};
        gcb.DelayTime = delayCs;
        gcb.TransparentColor = 2;
        gcb.DisposalMode = image.disposal;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
        ok = ok && EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, false, nullptr) == GIF_OK;
        std::vector<GifByteType> line(std::size_t(image.width), image.fill);
        for (int y = 0; y < image.height; ++y) ok = ok && EGifPutLine(gif, line.data(), image.width) == GIF_OK;
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    return ok ? out : QByteArray();
}

}  // namespace testing_support
