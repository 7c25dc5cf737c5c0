#pragma once
// The images of a GIF as the screen shows them one after another, decoded
// with giflib into a picture of bounded size: a GIF names a logical screen
// of up to 65535 x 65535 pixels, and a decoder that composes each image on a
// screen of that size (as the toolkit's does) spends gigabytes and minutes
// on a file of a few kilobytes. Here the screen is sampled onto at most
// kMostPicturePixels, each image's lines are decoded one at a time and only
// the sampled pixels kept, and a file whose images are too many, or too
// large in all, is refused after a look at their headers, before any is
// decoded.

#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <functional>

namespace animation {

// The picture each image is composed on, at most this many pixels: enough
// for any strip or grid of 7 x 7 frames, and small enough to be scaled to
// cells a thousand times a second.
inline constexpr qint64 kMostPicturePixels = 1 << 16;
// The picture of a GIF of one image, which may be a strip of frames side by
// side: 16 MB.
inline constexpr qint64 kMostStillPicturePixels = qint64(1) << 22;
// The pixels of all images together that are decoded at most: giflib
// decodes some 110 million a second here, so an import takes under a second.
inline constexpr qint64 kMostDecodedPixels = 100'000'000;

struct GifSurvey {
    int images = 0;
    qint64 pixels = 0;  // of all images, as their headers give them
    int screenWidth = 0, screenHeight = 0;
};

struct GifOutcome {
    int images = 0;  // passed to the handler, complete
    // Why the file could not be read (nothing decoded), in lower case; or,
    // with `cutShort`, where it ends.
    QString error;
    bool cutShort = false;  // the file ends before its end mark: the images before are passed on
};

bool isGif(QByteArrayView bytes);

// The size a picture of `width` x `height` is sampled to, to hold at most
// `most` pixels: its shape kept, and a strip of square frames (one side a
// whole multiple of the other) still a strip of as many square frames.
QSize boundedPictureSize(int width, int height, qint64 most);

// Reads the headers alone. An error (lower case) when not even the screen
// can be read.
GifSurvey surveyGif(QByteArrayView bytes, QString* error);

// Each complete image, composed over those before it as its disposal says,
// in a picture of at most `mostPixels` (the screen sampled), with its delay
// in milliseconds (0 when it gives none). `onPicture` returns false to stop.
GifOutcome readGifPictures(QByteArrayView bytes, qint64 mostPixels,
                           const std::function<bool(const QImage&, int delayMs)>& onPicture);

}  // namespace animation
