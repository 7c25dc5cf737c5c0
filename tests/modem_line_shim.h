#pragma once
// Modem lines lent to a pseudo-terminal, and a count of what the tty port
// asks of its device. A test executable linked with
// -Wl,--wrap=ioctl,--wrap=tcdrain sends every ioctl() and tcdrain() of the
// code under test through here, and each is recorded. While lines are lent,
// raising, lowering and reading RTS and DTR succeed and are kept here, as on
// a UART; everything else, and all of it while nothing is lent, goes to the
// kernel unchanged.

#include <cstdint>
#include <vector>

namespace testing_support::modem_line_shim {

enum class Call : std::uint8_t {
    LineChange,       // TIOCMBIS, TIOCMBIC, TIOCMSET
    TransmitterWait,  // TIOCSERGETLSR, tcdrain()
    Other,            // any other ioctl
};

struct Lines {
    bool rts = false;
    bool dtr = false;
};

// Lends the lines (or takes them back); either way the record starts afresh.
// One port at a time: the lines are the process's, not a descriptor's.
void lend(bool lent, Lines initial = {});
bool lent();
const Lines& lines();
// Every call since lend(), in order.
const std::vector<Call>& calls();
void clearCalls();

// The calls the wrappers hand on.
int ioctl(int fd, unsigned long request, void* arg);
int tcdrain(int fd);

}  // namespace testing_support::modem_line_shim
