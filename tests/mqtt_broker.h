#pragma once
// A mosquitto broker of the test's own on a free loopback port, started and
// stopped by the test, and the broker's own clients (mosquitto_pub,
// mosquitto_sub) to talk to it. `available()` is false where mosquitto is
// not installed: the tests skip.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace testing_support {

class MosquittoBroker {
public:
    static QString program(const char* name) {
        QString found = QStandardPaths::findExecutable(QString::fromUtf8(name));
        if (found.isEmpty())
            found = QStandardPaths::findExecutable(QString::fromUtf8(name), {QStringLiteral("/usr/sbin")});
        return found;
    }
    static bool available() {
        return !program("mosquitto").isEmpty() && !program("mosquitto_pub").isEmpty() &&
               !program("mosquitto_sub").isEmpty();
    }
    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        ::close(fd);
        return ntohs(a.sin_port);
    }

    // `extra`: more lines for the listener (TLS files, a password file).
    explicit MosquittoBroker(QString extra = QStringLiteral("allow_anonymous true\n")) : extra_(std::move(extra)) {
        port_ = freePort();
        start();
    }
    ~MosquittoBroker() { stop(); }

    int port() const { return port_; }
    QString dir() const { return dir_.path(); }

    void start() {
        QFile conf(dir_.filePath(QStringLiteral("mosquitto.conf")));
        conf.open(QIODevice::WriteOnly | QIODevice::Truncate);
        conf.write(QStringLiteral("listener %1 127.0.0.1\npersistence false\n%2").arg(port_).arg(extra_).toUtf8());
        conf.close();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program("mosquitto"), {QStringLiteral("-c"), conf.fileName()});
        process_.waitForStarted();
        // Ready once it takes a connection.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && !accepts()) ::usleep(10'000);
    }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        process_.waitForFinished(3000);
    }

    bool accepts() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port_));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }

    // mosquitto_pub; `args` after the host and port (-t TOPIC -m MESSAGE, -s for standard input).
    bool publish(const QStringList& args, const QByteArray& input = {}) const {
        QProcess p;
        p.start(program("mosquitto_pub"), QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                                      QStringLiteral("-p"), QString::number(port_)} +
                                              args);
        p.waitForStarted();
        if (!input.isEmpty()) p.write(input);
        p.closeWriteChannel();
        waitFor(p, 5000);
        return p.state() == QProcess::NotRunning && p.exitCode() == 0;
    }
    // mosquitto_sub for `count` messages, at most `seconds`; their lines (-v: topic and payload).
    QByteArray subscribe(const QStringList& args, int count, int seconds = 3) const {
        QProcess p;
        p.start(
            program("mosquitto_sub"),
            QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_),
                        QStringLiteral("-C"), QString::number(count), QStringLiteral("-W"), QString::number(seconds)} +
                args);
        waitFor(p, 1000 * seconds + 2000);
        return p.readAllStandardOutput();
    }

    // Runs while a client of the broker's works: the program under test
    // keeps its event loop going meanwhile.
    std::function<void()> idle;

private:
    void waitFor(QProcess& p, int ms) const {
        QElapsedTimer t;
        t.start();
        while (p.state() != QProcess::NotRunning && t.elapsed() < ms) {
            p.waitForFinished(idle ? 2 : ms);
            if (idle) idle();
        }
    }

    QString extra_;
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

}  // namespace testing_support
