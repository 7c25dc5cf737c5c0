// Opens a pty pair and keeps it open: prints the slave's path on stdout,
// then reads and discards what arrives on the master until SIGTERM or
// `seconds` have passed. A program under test opens the slave as its port.
//   badinput_pty_holder [SECONDS]

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pty_pair.h"

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
    testing_support::PtyPair pty;
    if (!pty.ok()) {
        std::perror("badinput_pty_holder: opening a pty");
        return 1;
    }
    std::printf("%s\n", pty.slave().c_str());
    std::fflush(stdout);
    // Keeps the slave side alive between the programs' opens: without any
    // open slave a read on the master reports a hang-up at once.
    const int hold = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Nothing read (a hang-up between two programs' opens included): a pause, not a spin.
        if (pty.read(4096, std::chrono::milliseconds(100)).empty()) ::usleep(50'000);
    }
    if (hold >= 0) ::close(hold);
    return 0;
}
