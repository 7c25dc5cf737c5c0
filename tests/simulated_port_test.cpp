#include "sim/simulated_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "line_recorder.h"

using platform::LineEvent;
using platform::Nanos;
using platform::PortError;
using platform::Wire;
using testing_support::VirtualLine;

namespace {

// TXD levels bit by bit of the first frame, rebuilt from the recorded edges.
std::vector<bool> bitsOfFirstFrame(const std::vector<LineEvent>& txd, Nanos bitNs, int bits) {
    std::vector<bool> out;
    bool level = true;
    size_t next = 0;
    Nanos start = txd.at(0).time;
    for (int b = 0; b < bits; ++b) {
        Nanos mid = start + b * bitNs + bitNs / 2;
        while (next < txd.size() && txd[next].time <= mid) level = txd[next++].level;
        out.push_back(level);
    }
    return out;
}

}  // namespace

TEST(SimulatedPort, FramesBytesLsbFirstWithStartParityAndStopBits) {
    struct Case {
        const char* settings;
        uint8_t byte;
        std::vector<bool> bits;
    } cases[] = {
        {"9600,N,8,1", 0x55, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}}, {"9600,N,8,1", 0x01, {0, 1, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"9600,E,7,1", 0x03, {0, 1, 1, 0, 0, 0, 0, 0, 0, 1}},  // two ones: even parity bit 0
        {"9600,O,7,1", 0x03, {0, 1, 1, 0, 0, 0, 0, 0, 1, 1}}, {"9600,N,8,2", 0x00, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        VirtualLine line;
        line.port.open(c.settings);
        line.port.output(c.byte);
        line.port.setRts(true);  // waits for the byte to leave, which reports it
        auto bits = bitsOfFirstFrame(line.recorder.of(Wire::TXD), 1'000'000'000 / 9600, int(c.bits.size()));
        EXPECT_EQ(bits, c.bits);
    }
}

TEST(SimulatedPort, LineChangeWaitsForEveryByteWrittenBeforeIt) {
    VirtualLine line;
    line.port.open("115200,N,8,1");
    const uint8_t bytes[3] = {0xFF, 0xFF, 0xFF};
    line.port.output(bytes);
    EXPECT_EQ(line.pump.clock().now(), 0) << "writing into the FIFO does not wait";
    line.port.setRts(true);
    const Nanos threeFrames = line.port.frameTime() * 3;
    EXPECT_EQ(line.pump.clock().now(), threeFrames);
    auto rts = line.recorder.of(Wire::RTS);
    ASSERT_EQ(rts.size(), 1u);
    EXPECT_EQ(rts[0].time, threeFrames);
    auto txd = line.recorder.of(Wire::TXD);
    ASSERT_EQ(txd.size(), 6u) << "three start bits, each followed by its rising edge";
    EXPECT_EQ(txd[4].time, 2 * line.port.frameTime());
    EXPECT_LT(txd[5].time, rts[0].time);
}

TEST(SimulatedPort, NaivePortLetsTheLineChangeOvertakeQueuedBytes) {
    VirtualLine line(sim::SimulatedPortOptions{.orderLineChanges = false});
    line.port.open("115200,N,8,1");
    line.port.output(0xFF);
    line.port.output(0xFF);
    line.port.setDtr(true);
    EXPECT_EQ(line.recorder.of(Wire::DTR).at(0).time, 0);
}

// An unchanged level, a second open, a closed port: the contract every
// backend keeps, serial_port_contract_test.cpp.

TEST(SimulatedPort, FullOutputQueuePacesTheWriterAtTheBaudRate) {
    sim::SimulatedPortOptions options;
    options.outputQueueBytes = 32;
    options.fifoBytes = 16;
    VirtualLine line(options);
    line.port.open("9600,N,8,1");
    std::vector<uint8_t> bytes(1000, 0xAA);
    line.port.output(bytes);
    const Nanos frame = line.port.frameTime();
    // After the last write, at most the queue and the FIFO are still waiting.
    EXPECT_GE(line.pump.clock().now(), (1000 - 48 - 1) * frame);
    EXPECT_LE(line.port.transmitterEmptyAt() - line.pump.clock().now(), 49 * frame);
}

TEST(SimulatedPort, CloseFinishesTheFrameOnTheWireDiscardsTheQueueAndDropsTheLines) {
    VirtualLine line;
    line.port.open("9600,N,8,1");
    line.port.setRts(true);
    line.port.setDtr(true);
    std::vector<uint8_t> bytes(10, 0x00);
    line.port.output(bytes);
    line.pump.clock().waitUntil(line.port.frameTime() / 2);  // first frame half out
    line.port.close();
    auto txd = line.recorder.of(Wire::TXD);
    ASSERT_EQ(txd.size(), 2u) << "only the frame on the wire: its start bit and its stop bit";
    EXPECT_FALSE(line.port.levels().rts);
    EXPECT_FALSE(line.port.levels().dtr);
    EXPECT_THROW(line.port.output(0xFF), PortError);
}

TEST(SimulatedPort, ListenersLetGoHearNothingMoreNotEvenTheClose) {
    VirtualLine line;
    struct Gone final : sim::LineListener {
        void onLineEvent(const LineEvent&) override { ADD_FAILURE() << "an event reached a listener let go"; }
        void onLineClosed(Nanos) override { ADD_FAILURE() << "the close reached a listener let go"; }
    };
    auto gone = std::make_unique<Gone>();
    line.port.attach(gone.get());
    line.port.open("9600,N,8,1");
    line.port.detachAll();
    gone.reset();  // its owner goes before the port, as a device window does
    line.port.setRts(true);
    line.port.output(0x55);
    line.port.close();
    EXPECT_TRUE(line.recorder.of(Wire::TXD).empty()) << "the recorder was let go too";
}

// Every operation after the unplug fails with an I/O error that names the
// device and what the port was doing; so does one that was waiting (for the
// transmitter, for room in the queue) when the device went: a writer must not
// learn of the loss from its next read.
TEST(SimulatedPort, UnpluggedDeviceFailsEveryOperationNamingIt) {
    struct Case {
        const char* name;
        std::function<void(sim::SimulatedPort&)> operation;
        const char* doing;
    };
    const std::vector<std::uint8_t> queueful(64, 0xFF);
    const Case cases[] = {
        {"write", [](auto& p) { p.output(0xFF); }, "while writing"},
        {"write waiting for room", [&](auto& p) { p.output(queueful); }, "while writing"},
        {"line change", [](auto& p) { p.setDtr(true); }, "while setting DTR"},
        {"line change waiting for the transmitter", [](auto& p) { p.setRts(true); }, "while setting RTS"},
        {"read", [](auto& p) { p.input(); }, "while reading"},
        {"receive count", [](auto& p) { p.inBufferCount(); }, "while counting received bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimulatedPortOptions options;
        options.outputQueueBytes = 16;
        VirtualLine line(options);
        line.port.open("115200,N,8,1");
        const bool waits = std::string(c.name).find("waiting") != std::string::npos;
        // Waiting: bytes under way, the device gone before they have left.
        if (waits) line.port.output(0xFF);
        line.port.unplugAt(waits ? line.port.frameTime() / 2 : 0);
        try {
            c.operation(line.port);
            ADD_FAILURE() << "no error";
        } catch (const PortError& e) {
            EXPECT_EQ(e.kind(), PortError::Kind::Io);
            EXPECT_EQ(std::string(e.what()),
                      std::string("sim: input/output error ") + c.doing + " (the device was unplugged)");
        }
        line.port.close();  // closing a dead port still works
    }
}

TEST(SimulatedPort, ReceiveBufferIsBoundedAndCountsTheOverrun) {
    sim::SimulatedPortOptions options;
    options.receiveBufferBytes = 100;
    VirtualLine line(options);
    line.port.open("115200,N,8,1");
    line.port.receive(std::string(250, 'x'));
    EXPECT_EQ(line.port.inBufferCount(), 100u);
    EXPECT_EQ(line.port.receiveOverruns(), 150u);
    EXPECT_EQ(line.port.input().size(), 100u);
    EXPECT_EQ(line.port.inBufferCount(), 0u);
}

TEST(SimulatedPort, BytesStillQueuedWhenTheDeviceGoesNeverReachTheLine) {
    VirtualLine line;
    line.port.open("9600,N,8,1");
    std::vector<uint8_t> bytes(10, 0x00);
    line.port.output(bytes);
    line.port.unplugAt(3 * line.port.frameTime() + 1);
    line.pump.clock().waitUntil(20 * line.port.frameTime());
    line.port.close();
    // The frames that started by then (at 0, 1, 2 and 3 frame times) finish; the rest is lost.
    EXPECT_EQ(line.recorder.of(Wire::TXD).size(), 2u * 4u) << "each frame of 0x00: its start bit and stop bit";
}
