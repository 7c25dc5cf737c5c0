#include "app/quit_signals.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

namespace app {
namespace {

int pipeFds[2] = {-1, -1};

void onSignal(int) {
    char b = 1;
    // Nothing else is safe in a signal handler; a full pipe means a quit is
    // already on its way.
    [[maybe_unused]] ssize_t n = ::write(pipeFds[0], &b, 1);
}

}  // namespace

void installQuitSignals(std::function<void()> onQuit) {
    if (pipeFds[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0) {
        std::perror("socketpair");
        return;
    }
    // Owned by the application, so it goes when the event loop does.
    auto* notifier = new QSocketNotifier(pipeFds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [onQuit = std::move(onQuit)] {
        char buf[16];
        while (::read(pipeFds[1], buf, sizeof buf) > 0) {
        }
        onQuit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a call blocked when the signal comes returns (EINTR)
    // instead of waiting on, and the event loop takes the quit.
    sa.sa_flags = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction before {};
        // Started under nohup: the user asked for the hang-up to pass by.
        if (sig == SIGHUP && sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

}  // namespace app
