/*
 * Converts file names between the system's bytes and QString, and reads or replaces whole files
 * through POSIX calls. A path is encoded just before it reaches the system, and what comes back in
 * errno is turned into words for the caller to show. Reading opens the file first, judges the open
 * descriptor, then loops until the end; replacing builds a new file beside the old one and renames
 * it at the end. The functions share no state, so the order that matters lies inside each of them.
 */
#include "platform/files/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Closes its descriptor on each way out of a function. It must not be copied, or the same number
// would be closed twice; a descriptor closed by hand is first replaced by -1.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The length of the well-formed UTF-8 sequence at p, or 0.
int utf8Length(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = p[0];
    int n = 0;
    // The smallest code point that needs n bytes; anything below it is an overlong form and is
    // refused at the end.
    unsigned lowest = 0;
    if (c < 0x80) return 1;
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin overlong forms, so
    // these bytes fall through to 0.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, lowest = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, lowest = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, lowest = 0x10000;
    else
        return 0;
    // A sequence cut off by the end of the input is malformed; this must come before the loop
    // reads p[i].
    if (end - p < n) return 0;
    // Keeps the payload bits of the first byte. For C3 A9, n is 2, the mask is 0x1F and code
    // starts at 3; the loop then makes (3 << 6) | 0x29 = 0xE9.
    unsigned code = c & (0xFF >> (n + 1));
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // Encoded surrogates are refused too. Otherwise the bytes ED B2 80 would decode to U+DC80, the
    // same as the escape of a single byte 80, and could not be turned back.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

// Stray bytes are 0x80 or above, since lower ones are valid alone, so their escapes start at
// U+DC80.
bool isEscapedByte(char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; }

}  // namespace

// Only one byte is escaped at a time, and decoding resumes at the very next one: 61 E9 62 becomes
// a, U+DCE9, b.
QString decodePath(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const int n = utf8Length(p, end);
        if (n == 0) {
            out.append(QChar(char16_t(0xDC00 + *p)));
            ++p;
        } else {
            out.append(QString::fromUtf8(reinterpret_cast<const char*>(p), n));
            p += n;
        }
    }
    return out;
}

// Ordinary text is converted in runs between the escapes, because toUtf8 would not keep a lone
// surrogate. For a, U+DCE9, b it appends 61, then E9, then 62.
QByteArray encodePath(const QString& path) {
    QByteArray out;
    out.reserve(path.size());
    const char16_t* s = reinterpret_cast<const char16_t*>(path.utf16());
    const qsizetype n = path.size();
    qsizetype run = 0;  // start of the run of ordinary characters
    // The extra round at i == n writes the last run through the same code.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && !isEscapedByte(s[i])) continue;
        // A lone low surrogate; one after a high surrogate is half of a pair.
        if (i < n && i > 0 && QChar::isHighSurrogate(s[i - 1])) continue;
        out.append(QStringView(s + run, s + i).toUtf8());
        if (i < n) out.append(char(s[i] - 0xDC00));
        run = i + 1;
    }
    return out;
}

QString printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = s[i];
        // The same test as in encodePath: the second half of a pair is an ordinary character, not
        // an escaped byte.
        const bool paired = i > 0 && QChar::isHighSurrogate(s[i - 1]);
        if (isEscapedByte(u) && !paired) {
            out += QStringLiteral("\\x%1").arg(unsigned(u - 0xDC00), 2, 16, QChar('0'));
        } else if (u == 0) {
            out += QStringLiteral("\\0");
        } else if (u == '\t') {
            out += QStringLiteral("\\t");
        } else if (u == '\n') {
            out += QStringLiteral("\\n");
        } else if (u == '\r') {
            out += QStringLiteral("\\r");
        } else if (u < 0x20 || u == 0x7F) {
            out += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QChar('0'));
        } else {
            out += QChar(u);
        }
    }
    return out;
}

// Takes the error as a value, so callers must pick up errno before another call overwrites it.
QString reasonOf(int err) {
    switch (err) {
        case ENOENT: return QStringLiteral("no such file or directory");
        case EACCES:
        case EPERM: return QStringLiteral("permission denied");
        case ENOSPC: return QStringLiteral("no space left on device");
        case EDQUOT: return QStringLiteral("disk quota exceeded");
        case EROFS: return QStringLiteral("read-only file system");
        case ELOOP: return QStringLiteral("a symbolic link where a file was expected");
        default: {
            QString s = QString::fromLocal8Bit(std::strerror(err));
            // The system's messages start with a capital, but these words follow a name and a
            // colon.
            if (!s.isEmpty()) s[0] = s[0].toLower();
            return s;
        }
    }
}

// A regular file would also end in the default case, so callers test S_ISREG first.
QString kindOfNonRegular(unsigned mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR: return QStringLiteral("a folder");
        case S_IFIFO: return QStringLiteral("a FIFO (named pipe)");
        case S_IFSOCK: return QStringLiteral("a socket");
        case S_IFCHR:
        case S_IFBLK: return QStringLiteral("a device");
        case S_IFLNK: return QStringLiteral("a symbolic link");
        default: return QStringLiteral("not a regular file");
    }
}

// The bytes are handed over only after the end of the file is reached, so a failed read never
// yields a part. The descriptor stays open; closing it is the caller's task.
FileRead readOpenedFile(int fd, qint64 size, qint64 limit) {
    FileRead out;
    out.size = size;
    // Checked before the reserve, so that an oversized file costs no memory.
    if (size > limit) {
        out.error = QStringLiteral("is %1 bytes, larger than the %2 bytes read").arg(size).arg(limit);
        return out;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(size));
    char chunk[65536];
    // The measured size is only a hint. Reading goes on until read returns 0, so a file that
    // shrank gives fewer bytes, and one reporting size 0, as many under /proc do, is still read.
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.error = reasonOf(errno);
            return out;
        }
        if (n == 0) break;
        bytes.append(chunk, n);
        // It may have grown since it was measured.
        if (bytes.size() > limit) {
            out.error = QStringLiteral("is larger than the %1 bytes read").arg(limit);
            return out;
        }
    }
    out.bytes = std::move(bytes);
    return out;
}

FileRead readRegularFile(const QString& path, qint64 limit) {
    FileRead out;
    auto refusal = [](unsigned mode) {
        return S_ISDIR(mode) ? QStringLiteral("is a folder, not a file")
                             : "is " + kindOfNonRegular(mode) + ", not a regular file";
    };
    const QByteArray name = encodePath(path);
    // O_NOCTTY keeps a terminal opened by name from becoming the program's controlling terminal.
    Fd file{::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    struct stat st {};
    if (file.fd < 0) {
        // A socket cannot be opened at all (ENXIO): say what it is.
        const int err = errno;
        out.error = ::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode) ? refusal(st.st_mode) : reasonOf(err);
        return out;
    }
    // Asks the descriptor, not the name, so what is checked is what is read even if the name has
    // meanwhile moved to another file.
    if (::fstat(file.fd, &st) != 0) {
        out.error = reasonOf(errno);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.error = refusal(st.st_mode);
        return out;
    }
    return readOpenedFile(file.fd, st.st_size, limit);
}

// Empty on success. Until the rename the old file is untouched, so an earlier failure leaves it as
// it was.
std::optional<QString> replaceFileWhole(const QString& path, QByteArrayView bytes) {
    QByteArray target = encodePath(path);
    // A symbolic link the user saves to stays one: the file it leads to is
    // replaced.
    struct stat link {};
    if (::lstat(target.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(target.constData(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    // "a.txt" gives the folder ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x".
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray base = slash < 0 ? target : target.mid(slash + 1);
    Fd dir{::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0) return reasonOf(errno);

    // What is there now: a file keeps its permissions; a folder is not
    // replaced by a file.
    struct stat old {};
    mode_t mode = 0666;
    bool keepMode = false;
    if (::fstatat(dir.fd, base.constData(), &old, 0) == 0) {
        if (S_ISDIR(old.st_mode)) return QStringLiteral("is a folder");
        if (!S_ISREG(old.st_mode)) return "is " + kindOfNonRegular(old.st_mode) + ", not a regular file";
        // Keeps the set-id and sticky bits as well as the nine permission bits.
        mode = old.st_mode & 07777;
        keepMode = true;
    }
    QByteArray temp;
    Fd out;
    // O_EXCL never opens an existing file, so a leftover moves the search to the next number;
    // other errors end it. For a.txt in process 42 the first name is ".a.txt42-0.part".
    for (int n = 0; n < 100 && out.fd < 0; ++n) {
        temp = "." + base + QByteArray::number(::getpid()) + "-" + QByteArray::number(n) + ".part";
        out.fd = ::openat(dir.fd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (out.fd < 0 && errno != EEXIST) return reasonOf(errno);
    }
    if (out.fd < 0) return QStringLiteral("no name free for the new file beside it");
    // err is copied at the call, before unlinkat can change errno.
    auto fail = [&](int err) -> std::optional<QString> {
        ::unlinkat(dir.fd, temp.constData(), 0);
        return reasonOf(err);
    };
    // The umask was applied when the file was made, so old permissions are set again here; a new
    // file keeps the reduced ones.
    if (keepMode && ::fchmod(out.fd, mode) != 0) return fail(errno);
    // write may take fewer bytes than offered, so it continues from what was accepted.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(out.fd, bytes.data() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        done += n;
    }
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    if (::fsync(out.fd) != 0) return fail(errno);
    // Closed by hand because close can report a late write error; the -1 keeps the destructor from
    // closing again.
    if (::close(std::exchange(out.fd, -1)) != 0) return fail(errno);
    if (::renameat(dir.fd, temp.constData(), dir.fd, base.constData()) != 0) return fail(errno);
    // The rename is in the folder: without this a power cut can undo it.
    ::fsync(dir.fd);
    return std::nullopt;
}

}  // namespace platform
