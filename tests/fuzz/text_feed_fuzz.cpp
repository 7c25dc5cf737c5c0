// libFuzzer target: the ticker's text feed. The bytes are a followed file's
// contents (tickerTextOfFile: a BOM dropped, each line break a space, a
// trailing one dropped) and the stream of standard input (LineFeed: each
// complete line a text, CR LF as LF, a line over the size limit left out, a
// last line without its break at the end), poured through a pipe in pieces
// of sizes the input chooses. With the first byte 0xFF the rest is repeated
// past the size limit, so that the cut lines are reached.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "ticker/text_feed.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// What the followed file shows, built the plain way.
QString expectedFileText(QByteArray b) {
    if (b.startsWith("\xEF\xBB\xBF")) b.remove(0, 3);
    if (b.endsWith("\r\n"))
        b.chop(2);
    else if (b.endsWith('\n') || b.endsWith('\r'))
        b.chop(1);
    QByteArray out;
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n') continue;  // CR LF is one break
        out.append(b[i] == '\r' || b[i] == '\n' ? ' ' : b[i]);
    }
    return QString::fromUtf8(out);
}

// The last text standard input shows: the last line within the limit (the
// line at the end without its break too), found from the end.
std::optional<QByteArray> expectedLastLine(const QByteArray& stream) {
    qsizetype end = stream.lastIndexOf('\n');
    const QByteArray tail = stream.mid(end + 1);
    if (!tail.isEmpty() && tail.size() <= ticker::kMaxFeedBytes) return tail;
    while (end >= 0) {
        const qsizetype start = end > 0 ? stream.lastIndexOf('\n', end - 1) + 1 : 0;
        if (end - start <= ticker::kMaxFeedBytes) {
            QByteArray line = stream.mid(start, end - start);
            if (line.endsWith('\r')) line.chop(1);
            return line;
        }
        end = start - 1;
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const std::uint8_t control = data[0];
    if (control == 0xFF && !bytes.isEmpty()) bytes = bytes.repeated(ticker::kMaxFeedBytes / bytes.size() + 2);

    // The followed file.
    const QString text = ticker::tickerTextOfFile(bytes);
    check(!text.contains('\n') && !text.contains('\r'));
    if (bytes.size() <= 65536) check(text == expectedFileText(bytes));

    // Standard input, in pieces of 1 … 256 bytes (or 64 KiB).
    int fds[2];
    check(::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0);
    std::optional<QString> shown;
    int problems = 0;
    {
        ticker::LineFeed feed(
            fds[0],
            [&](const QString& t) {
                check(!t.contains('\n'));
                shown = t;
            },
            [&](const QString&) { ++problems; });
        const qsizetype piece = control == 0xFF ? 65536 : (control & 0xFF) + 1;
        for (qsizetype at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fds[1], bytes.constData() + at, std::size_t(std::min(piece, bytes.size() - at)));
            if (n > 0) at += n;
            feed.readAvailable();
        }
        ::close(fds[1]);
        while (!feed.ended()) feed.readAvailable();
        const std::optional<QByteArray> last = expectedLastLine(bytes);
        check(shown.has_value() == last.has_value());
        if (last) check(*shown == QString::fromUtf8(*last));
    }
    ::close(fds[0]);
    return 0;
}
