// Tapstep's window on a real tty, the slave side of a pty pair: the far end
// sees only the chosen bytes. A pty has no modem lines, so any touch of RTS
// or DTR would fail the loop.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QApplication>
#include <QRadioButton>

#include <string>

#include "levels/tapstep_window.h"
#include "levels_on_line.h"
#include "platform/tty_port.h"
#include "platform/virtual_event_pump.h"

namespace {

class PtyFarEnd {
public:
    PtyFarEnd() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        slave_ = ::ptsname(master_);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyFarEnd() {
        if (master_ >= 0) ::close(master_);
    }
    bool ok() const { return master_ >= 0 && !slave_.empty(); }
    const std::string& slave() const { return slave_; }
    // Everything that has arrived, waiting up to `idle` for more.
    std::string readAll(int idleMs = 200) const {
        std::string out;
        char buf[65536];
        while (true) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, idleMs) <= 0) break;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

private:
    int master_ = -1;
    std::string slave_;
};

}  // namespace

TEST(TapstepOnAPty, TheFarEndReceivesOnlyTheChosenBytesInTheOrderChosen) {
    testing_support::ensureQApplication();
    PtyFarEnd far;
    ASSERT_TRUE(far.ok());
    platform::TtyPortOptions options;
    options.consoleActivePath = "/nonexistent/console-list";
    platform::TtyPort port(far.slave(), options);
    platform::VirtualEventPump pump;
    levels::TapstepWindow window(port, pump);

    EXPECT_EQ(far.readAll(50), "") << "opening sends nothing";
    window.Option1(2)->click();
    for (int i = 0; i < 300; ++i) window.step();
    window.Option1(6)->click();
    for (int i = 0; i < 300; ++i) window.step();
    window.Option1(6)->click();
    for (int i = 0; i < 100; ++i) window.step();
    EXPECT_FALSE(window.output().failed()) << "the loop touched a modem line or failed to write";
    // Read before closing: closing flushes whatever the far end has not yet taken.
    const std::string got = far.readAll();
    window.close();
    EXPECT_TRUE(window.finished());
    EXPECT_EQ(far.readAll(50), "") << "a byte after the window closed";

    // One byte per step: the old byte, then only the new one.
    ASSERT_EQ(got.size(), 700u);
    EXPECT_EQ(got.find_first_not_of('\xFC'), 300u);
    EXPECT_EQ(got.find_first_not_of('\xC0', 300), std::string::npos);
}
