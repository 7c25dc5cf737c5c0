// Tapstep's window on a real tty, the slave side of a pty pair: the far end
// sees only the chosen bytes, at the rate the line they stand for carries
// them. A pty has no modem lines, so any touch of RTS or DTR would fail the
// loop. The port counts its waits on the pump's virtual clock, so the pace
// is checked exactly while the bytes really pass through the kernel.

#include <gtest/gtest.h>
#include <QApplication>
#include <QRadioButton>

#include <string>
#include <vector>

#include "levels/tapstep_window.h"
#include "levels_on_line.h"
#include "platform/loop/virtual_event_pump.h"
#include "platform/serial/tty_port.h"
#include "pty_pair.h"

using platform::kMillisecond;
using platform::kSecond;
using platform::Nanos;
using namespace std::chrono_literals;

namespace {

// Tapstep on the pty, its port counting time on the pump's clock.
struct TapstepOnAPty {
    TapstepOnAPty() : port((testing_support::qtTestApp(), far.slave()), options()), window(port, pump) {}
    platform::TtyPortOptions options() {
        platform::TtyPortOptions o;
        o.consoleActivePath = "/nonexistent/console-list";
        o.clock = &pump.clock();
        return o;
    }
    Nanos now() { return pump.clock().now(); }

    testing_support::PtyPair far;
    platform::VirtualEventPump pump;
    platform::TtyPort port;
    levels::TapstepWindow window;
};

constexpr Nanos kFrame9600 = 1'041'667;  // 10 bits at 9600 baud

}  // namespace

TEST(TapstepOnAPty, TheFarEndReceivesOnlyTheChosenBytesInTheOrderChosen) {
    TapstepOnAPty t;
    ASSERT_TRUE(t.far.ok());
    EXPECT_EQ(t.port.way().kind, platform::PortKind::Pty);
    EXPECT_FALSE(t.port.receivesAtLineRate()) << "the far end of a pty writes as fast as it likes";

    EXPECT_EQ(t.far.readAll(50ms), "") << "opening sends nothing";
    t.window.Option1(2)->click();
    for (int i = 0; i < 300; ++i) t.window.step();
    t.window.Option1(6)->click();
    for (int i = 0; i < 300; ++i) t.window.step();
    t.window.Option1(6)->click();
    for (int i = 0; i < 100; ++i) t.window.step();
    EXPECT_FALSE(t.window.hasLostPort()) << "the loop touched a modem line or failed to write";
    // Read before closing: closing flushes whatever the far end has not yet taken.
    const std::string got = t.far.readAll();
    t.window.close();
    EXPECT_TRUE(t.window.finished());
    EXPECT_EQ(t.far.readAll(50ms), "") << "a byte after the window closed";

    // One byte per step: the old byte, then only the new one.
    ASSERT_EQ(got.size(), 700u);
    EXPECT_EQ(got.find_first_not_of('\xFC'), 300u);
    EXPECT_EQ(got.find_first_not_of('\xC0', 300), std::string::npos);
}

// A pty takes bytes as fast as they come and counts none as queued: left to
// itself the loop would hand it tens of thousands of bytes a second where
// the line it stands for carries 960.
TEST(TapstepOnAPty, BytesLeaveAtTheBaudRateAndANewPositionFollowsWithinAFrame) {
    TapstepOnAPty t;
    ASSERT_TRUE(t.far.ok());
    t.window.Option1(1)->click();
    const Nanos start = t.now();
    std::string got;
    // When each byte reached the far end, on the port's clock.
    std::vector<Nanos> arrivals;
    Nanos clickedAt = -1;
    std::size_t firstNew = 0;
    for (int i = 0; i < 2000; ++i) {
        if (i == 1000) {
            t.window.Option1(7)->click();
            clickedAt = t.now();
            firstNew = got.size();
        }
        t.window.step();
        const std::string more = t.far.readAll(0ms);
        got += more;
        arrivals.insert(arrivals.end(), more.size(), t.now());
    }
    got += t.far.readAll(50ms);
    ASSERT_EQ(got.size(), 2000u);
    ASSERT_EQ(arrivals.size(), 2000u);

    // The clock moved on by the wire time of the bytes, less the few written ahead.
    const double seconds = double(arrivals.back() - start) / double(kSecond);
    const double rate = 1999.0 / seconds;
    EXPECT_NEAR(rate, 960.0, 960.0 * 0.03) << seconds << " s for 2000 bytes";
    EXPECT_LE(arrivals.back() - start, 2000 * kFrame9600);
    EXPECT_GE(arrivals.back() - start, 1990 * kFrame9600);
    // Every byte a frame after the last: no burst, no gap.
    for (std::size_t i = 10; i < arrivals.size(); ++i) ASSERT_LE(arrivals[i] - arrivals[i - 1], kFrame9600 + 1) << i;

    // The byte of the new position is the very next one, within a frame of the click.
    EXPECT_EQ(got.find('\x80'), firstNew);
    EXPECT_EQ(got.find_first_not_of('\x80', firstNew), std::string::npos);
    EXPECT_LE(arrivals[firstNew] - clickedAt, kFrame9600 + 1);
    EXPECT_LE(arrivals[firstNew] - clickedAt, 40 * kMillisecond);
    t.window.close();
}
