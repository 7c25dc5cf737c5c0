// Opens a pty pair and keeps it open: prints the slave's path on stdout,
// then reads and discards what arrives on the master until SIGTERM or
// `seconds` have passed. A program under test opens the slave as its port.
//   badinput_pty_holder [SECONDS]

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("badinput_pty_holder: opening a pty");
        return 1;
    }
    const char* slave = ::ptsname(master);
    if (slave == nullptr) {
        std::perror("badinput_pty_holder: ptsname");
        return 1;
    }
    std::printf("%s\n", slave);
    std::fflush(stdout);
    // Keeps the slave side alive between the programs' opens: without any
    // open slave a read on the master reports a hang-up at once.
    const int hold = ::open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buf[4096];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        const int r = ::poll(&p, 1, 100);
        if (r > 0 && (p.revents & POLLIN)) {
            if (::read(master, buf, sizeof buf) < 0) ::usleep(50'000);
        } else if (r > 0) {
            ::usleep(50'000);
        }
    }
    if (hold >= 0) ::close(hold);
    ::close(master);
    return 0;
}
