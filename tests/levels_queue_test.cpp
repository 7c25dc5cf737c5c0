// The small output queue of the serial port: a writer of single bytes is
// held to at most the limit plus the FIFO ahead of the transmitter, without
// ever letting the line fall idle, and wakes only once per batch of room.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "line_recorder.h"
#include "platform/serial/tty_port.h"
#include "pty_pair.h"
#include "sim/level_meter.h"

using platform::Nanos;
using testing_support::VirtualLine;

namespace {

// Bytes written but not yet fully gone, the one on the wire included.
std::size_t bytesNotGone(sim::SimulatedPort& port) {
    const Nanos left = port.transmitterEmptyAt() - port.clock().now();
    return left <= 0 ? 0 : static_cast<std::size_t>((left + port.frameTime() - 1) / port.frameTime());
}

}  // namespace

TEST(OutputQueue, AtMostTheLimitWaitsAheadOfTheFifo) {
    for (std::size_t limit : {0u, 1u, 2u, 8u, 512u}) {
        SCOPED_TRACE(limit);
        VirtualLine line;
        sim::LevelMeter meter(9600);
        line.port.attach(&meter);
        line.port.open("9600,N,8,1");
        line.port.setOutputQueueLimit(limit);
        std::size_t most = 0;
        for (int i = 0; i < 3000; ++i) {
            line.port.output(std::uint8_t{0xF0});
            most = std::max(most, bytesNotGone(line.port));
        }
        // The queue, the 16-byte FIFO and the frame on the wire.
        EXPECT_EQ(most, limit + 16 + 1);
        line.pump.clock().waitUntil(line.port.transmitterEmptyAt());
        line.port.poll();
        meter.advanceTo(line.pump.clock().now());
        EXPECT_EQ(meter.frames(), 3000u);
        EXPECT_EQ(meter.idleBitTimes(), 0u) << "the writer was woken too late";
    }
}

TEST(OutputQueue, AHeldBackWriterWakesOncePerBatchNotOncePerFrame) {
    VirtualLine line;
    line.port.open("9600,N,8,1");
    line.port.setOutputQueueLimit(1);
    std::set<Nanos> wakes;
    for (int i = 0; i < 1700; ++i) {
        const Nanos before = line.pump.clock().now();
        line.port.output(std::uint8_t{0x00});
        if (line.pump.clock().now() != before) wakes.insert(line.pump.clock().now());
    }
    // On the real clock each wake ends in a spin; one per frame would be 1700.
    EXPECT_LE(wakes.size(), 1700u / 8 + 1);
    EXPECT_GE(wakes.size(), 1700u / 17 - 1) << "the writer ran ahead of the limit";
}

TEST(OutputQueue, TheDefaultQueueStillWaitsForOneByteOfRoom) {
    sim::SimulatedPortOptions options;
    options.outputQueueBytes = 32;
    VirtualLine line(options);
    line.port.open("9600,N,8,1");
    for (int i = 0; i < 500; ++i) {
        line.port.output(std::uint8_t{0x00});
        if (i >= 48) {
            EXPECT_EQ(bytesNotGone(line.port), 49u) << i;
        }
    }
}

TEST(OutputQueue, ALimitAboveWhatIsQueuedDoesNotHoldAnyoneBack) {
    VirtualLine line;
    line.port.open("9600,N,8,1");
    line.port.setOutputQueueLimit(64);
    line.port.output(std::vector<std::uint8_t>(80, 0xFF));
    EXPECT_EQ(line.pump.clock().now(), 0);
}

// On a pty the kernel keeps no count of bytes queued for output, so a
// writer held to a limit is paced by the wire time of its bytes: it loses
// and reorders nothing, and takes as long as the line would. The port counts
// its waits on a virtual clock, so 200 000 bytes need not take 208 s.
TEST(OutputQueueOnATty, BytesPassTheLimitIntactAndInOrderAtTheWireTime) {
    testing_support::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    platform::VirtualClock clock;
    platform::TtyPortOptions options;
    options.consoleActivePath = "/nonexistent/console-list";
    options.clock = &clock;
    platform::TtyPort port(pty.slave(), options);
    port.open("9600,N,8,1");
    port.setOutputQueueLimit(1);

    std::vector<std::uint8_t> sent(200'000);
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
    std::string error;
    std::thread writer([&] {
        try {
            for (std::size_t i = 0; i < sent.size(); i += 1000) port.output(std::span(sent).subspan(i, 1000));
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    const std::string got = pty.read(sent.size(), std::chrono::milliseconds(5000));
    writer.join();
    EXPECT_EQ(error, "");
    ASSERT_EQ(got.size(), sent.size());
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), reinterpret_cast<const std::uint8_t*>(got.data())));
    // The last byte went out the wire time of all the others after the
    // first, less the four (the limit and the lead) written ahead of the line.
    const Nanos frame = platform::parseSerialSettings("9600,N,8,1").frameNanos();
    EXPECT_EQ(clock.now(), Nanos(sent.size() - 4) * frame);
    port.close();
}
