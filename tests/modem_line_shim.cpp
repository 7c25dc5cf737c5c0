/*
 * Answers or forwards the ioctl() and tcdrain() calls that the linker redirects to the __wrap_
 * functions. A call is first added to a list by kind; then a modem-control request is answered
 * from remembered RTS and DTR levels if lines are lent, and the rest goes to the __real_
 * functions, the names --wrap gives to the C library's own. The lent flag, the levels and the list
 * share one static State, which lend() replaces as a whole.
 */
#include "modem_line_shim.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstdarg>

extern "C" {
int __real_ioctl(int fd, unsigned long request, ...);
int __real_tcdrain(int fd);
}

namespace testing_support::modem_line_shim {
namespace {

struct State {
    bool lent = false;
    Lines lines;
    std::vector<Call> calls;
};

State& state() {
    static State s;
    return s;
}

bool isLineRequest(unsigned long request) {
    return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

// What a UART's driver does with the modem-control requests, which a pty
// refuses with ENOTTY.
int modemLines(unsigned long request, void* arg) {
    auto* bits = static_cast<int*>(arg);
    if (bits == nullptr) return errno = EFAULT, -1;
    Lines& l = state().lines;
    const bool rts = *bits & TIOCM_RTS, dtr = *bits & TIOCM_DTR;
    switch (request) {
        case TIOCMGET: *bits = (l.rts ? TIOCM_RTS : 0) | (l.dtr ? TIOCM_DTR : 0); break;
        // TIOCMSET overwrites both lines, while the two below change just the lines named in the
        // mask. With both lines up and a mask of TIOCM_RTS, TIOCMSET gives {true, false} and
        // TIOCMBIC gives {false, true}.
        case TIOCMSET: l = {rts, dtr}; break;
        case TIOCMBIS: l = {l.rts || rts, l.dtr || dtr}; break;
        default: l = {l.rts && !rts, l.dtr && !dtr}; break;  // TIOCMBIC
    }
    return 0;
}

}  // namespace

void lend(bool lent, Lines initial) { state() = State{lent, initial, {}}; }
bool lent() { return state().lent; }
const Lines& lines() { return state().lines; }
const std::vector<Call>& calls() { return state().calls; }
void clearCalls() { state().calls.clear(); }

int ioctl(int fd, unsigned long request, void* arg) {
    // The call is recorded before it is carried out, so one that fails counts too, as does one
    // made while nothing is lent.
    State& s = state();
    if (request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC)
        s.calls.push_back(Call::LineChange);
    else if (request == TIOCSERGETLSR)
        s.calls.push_back(Call::TransmitterWait);
    else
        s.calls.push_back(Call::Other);
    return s.lent && isLineRequest(request) ? modemLines(request, arg) : __real_ioctl(fd, request, arg);
}

int tcdrain(int fd) {
    State& s = state();
    s.calls.push_back(Call::TransmitterWait);
    return __real_tcdrain(fd);
}

}  // namespace testing_support::modem_line_shim

// The linker's --wrap turns every call of the code under test into these.
extern "C" int __wrap_ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    return testing_support::modem_line_shim::ioctl(fd, request, arg);
}

extern "C" int __wrap_tcdrain(int fd) { return testing_support::modem_line_shim::tcdrain(fd); }
