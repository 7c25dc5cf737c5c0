#pragma once
// Files that are not regular files, made in a test's folder: a FIFO nobody
// writes to (opening it to read would wait for a writer for good), a bound
// socket, and a device (/dev/null, /dev/zero: never a serial port).

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QString>
#include <cstring>
#include <vector>

namespace testing_support {

struct SpecialFile {
    const char* kind;  // as the refusal names it
    QString path;
};

// `suffix` gives the names a file type (".vudi", ".gif", ".txt").
inline std::vector<SpecialFile> specialFilesIn(const QString& folder, const QString& suffix) {
    const QString fifo = QDir(folder).filePath("fifo" + suffix);
    ::mkfifo(fifo.toLocal8Bit().constData(), 0600);
    const QString socketPath = QDir(folder).filePath("socket" + suffix);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.toLocal8Bit().constData(), sizeof address.sun_path - 1);
    ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(s);  // the socket file stays
    return {{"FIFO", fifo}, {"socket", socketPath}, {"device", "/dev/null"}, {"device", "/dev/zero"}};
}

}  // namespace testing_support
