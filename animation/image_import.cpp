#include "animation/image_import.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <algorithm>

namespace animation {
namespace {

FrameStore::Frame frameOfPicture(const QImage& picture) {
    // Area-averaged down to one pixel per cell; transparent parts count as
    // dark (premultiplied colours are the picture over black).
    const QImage small = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                             .scaled(panel::kColumns, panel::kRows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    FrameStore::Frame f{};
    for (int c = 0; c < panel::kColumns; ++c)
        for (int r = 0; r < panel::kRows; ++r) {
            const QRgb p = small.pixel(c, r);
            const double luma = 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
            f[std::size_t(panel::kRows * c + r)] = luma > 127.5;
        }
    return f;
}

}  // namespace

OpenOutcome importImage(const QString& path, int periodMs) {
    OpenOutcome out;
    out.fromImage = true;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    Animation a;
    a.periodMs = periodMs;
    int n = 0;
    while (reader.canRead()) {
        if (n == FrameStore::kFrames) {
            out.error = QString("%1: has more than %2 images; Vudi holds at most %2 frames").arg(path).arg(n);
            return out;
        }
        const QImage picture = reader.read();
        if (picture.isNull()) break;
        // How long the image just read is shown.
        const int delay = reader.nextImageDelay();
        if (n == 0 && reader.supportsAnimation() && delay > 0)
            a.periodMs = std::clamp(delay, kShortestPeriodMs, kLongestPeriodMs);
        a.frames.frame(n++) = frameOfPicture(picture);
    }
    if (n == 0) {
        out.error = path + ": not a picture Vudi can read: " + reader.errorString();
        return out;
    }
    a.editFrame = static_cast<std::int16_t>(n - 1);
    out.animation = a;
    return out;
}

OpenOutcome openAnimationFile(const QString& path, int periodMs) {
    if (QFileInfo(path).suffix().compare("vudi", Qt::CaseInsensitive) != 0 && !QFileInfo(path).isDir()) {
        QImageReader probe(path);
        probe.setDecideFormatFromContent(true);
        if (!probe.format().isEmpty()) return importImage(path, periodMs);
    }
    OpenOutcome out;
    static_cast<ReadOutcome&>(out) = readAnimationFile(path);
    return out;
}

}  // namespace animation
