#pragma once
// A pseudo-terminal pair standing in for a serial device: the code under
// test opens the slave as its port, the test plays the far end on the
// master. A pty has no modem lines; bytes pass through the kernel's tty
// layer as they would on a real port. No real serial device is ever opened.
// Free of GoogleTest, so that a helper program can hold a pair too.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace testing_support {

class PtyPair {
public:
    PtyPair() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        if (const char* name = ::ptsname(master_)) slave_ = name;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair() { closeMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0 && !slave_.empty(); }
    int master() const { return master_; }
    // The path the code under test opens ("/dev/pts/3").
    const std::string& slave() const { return slave_; }
    // "pts/3" as the kernel lists it in the console file.
    std::string slaveTtyName() const { return slave_.substr(std::string("/dev/").size()); }
    // The far end goes away: the slave sees a hang-up, as when a USB adapter is pulled.
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    // The far end sends; true when every byte was taken.
    bool write(const std::string& bytes) const {
        return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Reads until `count` bytes have arrived or nothing comes for `idle`.
    std::string read(std::size_t count, std::chrono::milliseconds idle = std::chrono::milliseconds(2000)) const {
        std::string out;
        char buf[65536];
        while (out.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(idle.count())) <= 0) break;
            const ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - out.size()));
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
    // Everything that has arrived, waiting up to `idle` for more.
    std::string readAll(std::chrono::milliseconds idle = std::chrono::milliseconds(200)) const {
        return read(std::string::npos, idle);
    }
    // The slave's line settings, as seen from the far end (zeroed when they cannot be read).
    termios slaveTermios() const {
        termios t{};
        if (::tcgetattr(master_, &t) != 0) t = termios{};
        return t;
    }

private:
    int master_ = -1;
    std::string slave_;
};

}  // namespace testing_support
