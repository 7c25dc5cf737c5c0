#include "animation/image_import.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "animation/animation_export.h"
#include "animation/firmware_import.h"
#include "animation/gif_pictures.h"
#include "animation/lamp_picture.h"
#include "platform/files/file_access.h"

namespace animation {
namespace {

namespace lp = lamp_picture;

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

int distance(QRgb a, QColor b) {
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
}

bool dark(QRgb p) { return qGray(p) < 96; }

// Whether place (x, y) of a picture of Vudi's lamps holds a frame: a frame
// has the outline of all its lamps, an unused place after the last frame
// only the background.
bool holdsLamps(const QImage& picture, int x, int y) {
    for (int c = 0; c < panel::kColumns; ++c)
        for (int r = 0; r < panel::kRows; ++r)
            if (!dark(picture.pixel(lp::lampLeft(x, c), lp::lampTop(y, r) + lp::kLamp / 2))) return false;
    return true;
}

// Vudi's own lamp pictures (its PNG grid, each image of its GIF) are read
// lamp by lamp: averaged, the light grey around unlit lamps would count as
// lit. A lamp is lit when its centre is nearer the lit colour than the unlit.
std::optional<std::vector<FrameStore::Frame>> framesOfLamps(const QImage& picture) {
    if (picture.width() % lp::kFrameSide != 0 || picture.height() % lp::kFrameSide != 0) return std::nullopt;
    const int across = picture.width() / lp::kFrameSide, down = picture.height() / lp::kFrameSide;
    if (distance(picture.pixel(0, 0), lp::background()) > 24 || !holdsLamps(picture, 0, 0)) return std::nullopt;
    std::vector<FrameStore::Frame> frames;
    for (int y = 0; y < down; ++y)
        for (int x = 0; x < across; ++x) {
            if (!holdsLamps(picture, x, y)) return frames;
            FrameStore::Frame f{};
            for (int c = 0; c < panel::kColumns; ++c)
                for (int r = 0; r < panel::kRows; ++r) {
                    const QRgb centre =
                        picture.pixel(lp::lampLeft(x, c) + lp::kLamp / 2, lp::lampTop(y, r) + lp::kLamp / 2);
                    f[std::size_t(panel::kRows * c + r)] = distance(centre, lp::lit()) < distance(centre, lp::unlit());
                }
            frames.push_back(f);
        }
    return frames;
}

// The frames one picture holds: Vudi's lamps; a strip of square frames side
// by side or one above the other (a sprite strip, Vudi's picture of one
// pixel a cell: 7 N x 7); otherwise the whole picture as one frame.
std::vector<FrameStore::Frame> framesOfPicture(const QImage& picture, bool stripsAllowed) {
    if (auto lamps = framesOfLamps(picture)) return *lamps;
    const int w = picture.width(), h = picture.height();
    if (stripsAllowed && w != h && std::max(w, h) % std::min(w, h) == 0) {
        const int side = std::min(w, h), n = std::max(w, h) / side;
        std::vector<FrameStore::Frame> frames;
        // One more than the store holds is enough to refuse the picture.
        for (int i = 0; i < std::min(n, FrameStore::kFrames + 1); ++i)
            frames.push_back(
                frameOfPicture(w > h ? picture.copy(i * side, 0, side, side) : picture.copy(0, i * side, side, side)));
        return frames;
    }
    return {frameOfPicture(picture)};
}

QString tooManyImages(const QString& name, qint64 n) {
    return QString("%1: has %2 images; Vudi holds at most %3 frames").arg(name).arg(n).arg(FrameStore::kFrames);
}

// An animation's delays as Vudi plays them: one period, when the delays are
// what Vudi's own GIF makes of one (25 ms alternates 30 and 20 ms); else the
// delay most frames have as the period and durations of their own for the
// others. A delay of 0 (many GIFs: "as fast as it goes") is the period.
void timeFromDelays(Animation& a, const std::vector<int>& delays) {
    const int n = int(delays.size());
    if (n == 0) return;
    qint64 total = 0;
    for (int d : delays) total += d;
    const int even = int((total + n / 2) / n);
    if (even >= kShortestPeriodMs && even <= kLongestPeriodMs) {
        bool same = true;
        for (int i = 0; i < n && same; ++i) same = gifDelayCentiseconds(even, i) * 10 == delays[std::size_t(i)];
        if (same) {
            a.periodMs = even;
            return;
        }
    }
    int common = 0, most = 0;
    for (int d : delays) {
        if (d <= 0) continue;
        const int count = int(std::count(delays.begin(), delays.end(), d));
        if (count > most) {
            most = count;
            common = d;
        }
    }
    if (common == 0) return;
    a.periodMs = std::clamp(common, kShortestPeriodMs, kLongestPeriodMs);
    for (int i = 0; i < n; ++i) {
        const int d = delays[std::size_t(i)];
        if (d > 0 && d != a.periodMs) a.frames.setDurationMs(i, d);
    }
}

QString tooManyFrames(const QString& name) {
    return QString("%1: holds more than %2 frames; Vudi holds at most %2").arg(name).arg(FrameStore::kFrames);
}

// The images of a GIF through giflib, each one's picture bounded.
OpenOutcome importGif(const QByteArray& bytes, const QString& name, int periodMs) {
    OpenOutcome out;
    out.fromImage = true;
    QString why;
    const GifSurvey survey = surveyGif(bytes, &why);
    if (!why.isEmpty()) {
        out.error = name + ": not a picture Vudi can read: " + why;
        return out;
    }
    if (survey.images > FrameStore::kFrames) {
        out.error = tooManyImages(name, survey.images);
        return out;
    }
    if (survey.pixels > kMostDecodedPixels) {
        out.error = QString("%1: its images hold %2 million pixels in all; Vudi imports pictures of at most %3 million")
                        .arg(name)
                        .arg(survey.pixels / 1'000'000)
                        .arg(kMostDecodedPixels / 1'000'000);
        return out;
    }
    Animation a;
    a.periodMs = periodMs;
    int n = 0;
    // A still picture may be a strip or a grid of frames; each image of an
    // animation is one frame.
    const bool animated = survey.images != 1;
    bool tooMany = false;
    std::vector<int> delays;
    const GifOutcome read = readGifPictures(
        bytes, animated ? kMostPicturePixels : kMostStillPicturePixels, [&](const QImage& picture, int delayMs) {
            delays.push_back(delayMs);
            const std::vector<FrameStore::Frame> frames = framesOfPicture(picture, !animated);
            if (n + int(frames.size()) > FrameStore::kFrames) {
                tooMany = true;
                return false;
            }
            for (const FrameStore::Frame& f : frames) a.frames.frame(n++) = f;
            return true;
        });
    if (tooMany) {
        out.error = tooManyFrames(name);
        return out;
    }
    if (n == 0) {
        out.error = name + ": not a picture Vudi can read: " +
                    (read.cutShort          ? "the file ends " + read.error + ", before its first image is complete"
                     : read.error.isEmpty() ? QString("it holds no image")
                                            : read.error);
        return out;
    }
    if (read.cutShort)
        out.notice = QString("%1: the file ends %2 (cut short?): the %3 complete images before that were imported")
                         .arg(name, read.error)
                         .arg(read.images);
    a.editFrame = static_cast<std::int16_t>(n - 1);
    timeFromDelays(a, delays);
    out.animation = a;
    return out;
}

}  // namespace

OpenOutcome importImageData(const QByteArray& bytes, const QString& name, int periodMs) {
    if (isGif(bytes)) return importGif(bytes, name, periodMs);
    OpenOutcome out;
    out.fromImage = true;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Everything known before a pixel is decoded.
    if (reader.imageCount() > FrameStore::kFrames) {
        out.error = tooManyImages(name, reader.imageCount());
        return out;
    }
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kLargestStillPixels) {
        // A photo's decoder can shrink it as it decodes; any other picture
        // that large would be decoded whole first.
        if (reader.supportsOption(QImageIOHandler::ScaledSize)) {
            reader.setScaledSize(boundedPictureSize(size.width(), size.height(), kMostStillPicturePixels));
        } else {
            out.error = QString("%1: is %2 x %3 pixels; Vudi imports pictures of at most %4 million pixels")
                            .arg(name)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(kLargestStillPixels / 1'000'000);
            return out;
        }
    }
    Animation a;
    a.periodMs = periodMs;
    int n = 0;
    std::vector<int> delays;
    // A still picture may be a strip or a grid of frames; each image of an
    // animation is one frame.
    const bool animated = reader.supportsAnimation() && reader.imageCount() != 1;
    while (reader.canRead()) {
        if (n == FrameStore::kFrames) {
            out.error = QString("%1: has more than %2 images; Vudi holds at most %2 frames").arg(name).arg(n);
            return out;
        }
        const QImage picture = reader.read();
        if (picture.isNull()) break;
        // How long the image just read is shown.
        if (reader.supportsAnimation()) delays.push_back(reader.nextImageDelay());
        const std::vector<FrameStore::Frame> frames = framesOfPicture(picture, !animated);
        if (n + int(frames.size()) > FrameStore::kFrames) {
            out.error = tooManyFrames(name);
            return out;
        }
        for (const FrameStore::Frame& f : frames) a.frames.frame(n++) = f;
    }
    if (n == 0) {
        out.error = name + ": not a picture Vudi can read: " + reader.errorString();
        return out;
    }
    a.editFrame = static_cast<std::int16_t>(n - 1);
    timeFromDelays(a, delays);
    out.animation = a;
    return out;
}

OpenOutcome importImage(const QString& path, int periodMs) {
    const QString name = platform::printable(path);
    const platform::FileRead file = platform::readRegularFile(path, kLargestPictureBytes);
    if (!file.bytes) {
        OpenOutcome out;
        out.fromImage = true;
        out.error = name + ": " + file.error;
        return out;
    }
    return importImageData(*file.bytes, name, periodMs);
}

OpenOutcome openAnimationFile(const QString& path, int periodMs) {
    OpenOutcome out;
    if (QFileInfo(path).suffix().compare("vudi", Qt::CaseInsensitive) == 0) {
        static_cast<ReadOutcome&>(out) = readAnimationFile(path);
        return out;
    }
    // Read once, then looked at: opening a FIFO or a device to ask the
    // toolkit what it holds would wait for a writer for good.
    const QString name = platform::printable(path);
    const platform::FileRead file = platform::readRegularFile(path, kLargestPictureBytes);
    if (!file.bytes) {
        out.error = name + ": " + file.error;
        return out;
    }
    QBuffer probe;
    probe.setData(*file.bytes);
    probe.open(QIODevice::ReadOnly);
    if (isGif(*file.bytes) || !QImageReader::imageFormat(&probe).isEmpty())
        return importImageData(*file.bytes, name, periodMs);
    if (const std::optional<ByteExport> kind = byteExportFor(path)) {
        // An animation file named .json is still one.
        const QJsonObject o = QJsonDocument::fromJson(*file.bytes).object();
        if (*kind != ByteExport::Json || !o.contains("format")) {
            static_cast<ReadOutcome&>(out) = importByteExport(*file.bytes, name, *kind);
            out.fromImage = true;  // Save must not write JSON over the export
            return out;
        }
    }
    // Neither a picture nor JSON (a text dropped on the window): said in the
    // user's words, not the JSON parser's.
    const QByteArray start = file.bytes->trimmed().left(1);
    if (!start.isEmpty() && start != "{") {
        out.error = name + ": not a Vudi animation or a picture";
        return out;
    }
    static_cast<ReadOutcome&>(out) = readAnimationData(*file.bytes, name);
    return out;
}

}  // namespace animation
