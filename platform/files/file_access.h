#pragma once
// Reading and writing files by name, for every file a program opens.
//
// A name is kept as the bytes the system gave: a name that is not UTF-8 is
// decoded with each stray byte as a lone surrogate (U+DC80 … U+DCFF), which
// encodePath turns back into the same byte, so a file named in Latin-1 on
// the command line opens as it is.
//
// Only a regular file is read. It is opened without waiting (O_NONBLOCK),
// so that a FIFO with no writer or a device cannot hold the program, and
// refused by what it is before a byte is read.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace platform {

QString decodePath(QByteArrayView bytes);
QByteArray encodePath(const QString& path);

// A name or a text for a message: a stray byte of a name as \xNN, a control
// character (a NUL among them) as \0, \t, \n, \r or \xNN, so that nothing cuts
// or breaks the message.
QString printable(const QString& text);

// The cause of a failed call in words ("no space left on device").
QString reasonOf(int err);

struct FileRead {
    std::optional<QByteArray> bytes;  // the whole file
    QString error;                    // otherwise why not, in lower case ("is a FIFO, not a regular file")
    qint64 size = 0;                  // the size it had when opened
};

// Reads `path` whole when it is a regular file of at most `limit` bytes.
FileRead readRegularFile(const QString& path, qint64 limit);
// The rest of a read once a regular file is open and measured (`size` from
// its fstat): at most `limit` bytes, a file that grew past it refused.
FileRead readOpenedFile(int fd, qint64 size, qint64 limit);

// The kind of a file that is not regular, as its refusal says it:
// "a folder", "a FIFO", "a socket", "a device", "a symbolic link".
QString kindOfNonRegular(unsigned mode);

// Replaces `path` whole: the bytes go to a new file in the same folder,
// which is synced, then renamed over the old name; the folder is synced so
// that the rename survives a power cut. A file that was there keeps its
// permissions; a new one gets 0666 less the umask. Returns why not, naming
// nothing (the caller names the file).
std::optional<QString> replaceFileWhole(const QString& path, QByteArrayView bytes);

}  // namespace platform
