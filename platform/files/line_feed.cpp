#include "platform/files/line_feed.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/files/file_access.h"

namespace platform {

LineFeed::LineFeed(int fd, std::function<void(const QString&)> onText, std::function<void(const QString&)> onProblem,
                   QObject* parent)
    : QObject(parent),
      fd_(fd),
      onText_(std::move(onText)),
      onProblem_(std::move(onProblem)),
      notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)) {
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readAvailable(); });
}

LineFeed::~LineFeed() = default;

void LineFeed::readAvailable() {
    if (ended_) return;
    // One read for each notice: the notifier said there is something, so it
    // does not wait, and the descriptor (shared with the shell that started
    // the program) keeps its blocking mode.
    char chunk[65536];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) return;
        onProblem_(QStringLiteral("standard input: %1; what is shown or sent stays").arg(reasonOf(errno)));
        return end();
    }
    if (n == 0) {
        if (!partial_.isEmpty() && !cutting_) onText_(QString::fromUtf8(partial_));
        return end();
    }
    std::optional<QByteArray> last;
    for (const char* p = chunk; p < chunk + n;) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', std::size_t(chunk + n - p)));
        const char* stop = eol ? eol : chunk + n;
        if (!cutting_) partial_.append(p, stop - p);
        if (partial_.size() > kMaxFeedBytes) {
            cutting_ = true;
            partial_.clear();
            onProblem_(QStringLiteral("standard input: a line longer than 1 MiB is left out"));
        }
        if (!eol) break;
        if (!cutting_) {
            if (partial_.endsWith('\r')) partial_.chop(1);
            last = partial_;
        }
        partial_.clear();
        cutting_ = false;
        p = eol + 1;
    }
    // Only the newest line of a burst: the others would be replaced at once.
    if (last) onText_(QString::fromUtf8(*last));
}

void LineFeed::end() {
    ended_ = true;
    notifier_->setEnabled(false);
}

}  // namespace platform
