// The contract of serial_port.h, one table of cases run against every
// backend: the simulated port on the virtual clock; the tty port on a
// pseudo-terminal, once as a pty is (no modem lines) and once with modem
// lines lent by the test (modem_line_shim.h), so that what the tty port asks
// of the kernel can be counted; and the tty port on a model of a 16550 and
// its driver. No real serial device is ever opened.

#include <termios.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "adapter_line.h"
#include "line_recorder.h"
#include "modem_line_shim.h"
#include "platform/serial/serial_port.h"
#include "platform/serial/tty_port.h"
#include "port_error_kind.h"
#include "pty_pair.h"

namespace {

using platform::PortError;
using platform::SerialPort;
using Kind = PortError::Kind;
namespace shim = testing_support::modem_line_shim;
using testing_support::kindOf;

// What the port did on its line since the last look.
struct Activity {
    int lineChanges = 0;
    bool waitedForTransmitter = false;
    // No line change went ahead of the bytes written before it.
    bool changesAfterTheBytes = true;
    int deviceCalls = 0;
};

// One backend under the contract, and what the test can see of its line.
class Backend {
public:
    virtual ~Backend() = default;
    virtual SerialPort& port() = 0;
    virtual bool hasModemLines() const = 0;
    // RTS and DTR as the line carries them; only with modem lines.
    virtual platform::LineLevels lines() = 0;
    virtual Activity takeActivity() = 0;
    // Bytes written now: a line change that follows must wait for them.
    void write(std::size_t count) {
        const std::vector<std::uint8_t> bytes(count, 0xFF);
        port().output(bytes);
        noteWritten();
    }
    // A byte written now arrives at the far end.
    virtual bool byteGetsThrough(std::uint8_t byte) = 0;
    // The line runs at this rate (9600 or 115200).
    virtual bool runsAt(int baud) = 0;
    virtual void unplug() = 0;

protected:
    virtual void noteWritten() = 0;
};

class SimulatedBackend final : public Backend {
public:
    SimulatedBackend() { takeActivity(); }
    SerialPort& port() override { return line_.port; }
    bool hasModemLines() const override { return true; }
    platform::LineLevels lines() override { return line_.port.levels(); }
    Activity takeActivity() override {
        Activity a;
        const auto& events = line_.recorder.events;
        for (std::size_t i = seen_; i < events.size(); ++i) {
            if (events[i].wire == platform::Wire::TXD) continue;
            ++a.lineChanges;
            if (events[i].time < bytesLeaveAt_) a.changesAfterTheBytes = false;
        }
        a.deviceCalls = a.lineChanges;
        a.waitedForTransmitter = clock().now() > lookedAt_;
        seen_ = events.size();
        lookedAt_ = clock().now();
        return a;
    }
    bool byteGetsThrough(std::uint8_t byte) override {
        const auto before = line_.recorder.of(platform::Wire::TXD).size();
        line_.port.output(byte);
        clock().waitUntil(line_.port.transmitterEmptyAt());
        line_.port.poll();
        return line_.recorder.of(platform::Wire::TXD).size() > before;
    }
    bool runsAt(int baud) override { return line_.port.settings().baud == baud; }
    void unplug() override { line_.port.unplugAt(clock().now()); }

private:
    void noteWritten() override { bytesLeaveAt_ = line_.port.transmitterEmptyAt(); }
    platform::Clock& clock() { return line_.pump.clock(); }
    testing_support::VirtualLine line_;
    std::size_t seen_ = 0;
    platform::Nanos lookedAt_ = 0, bytesLeaveAt_ = 0;
};

class TtyBackend final : public Backend {
public:
    explicit TtyBackend(bool lendLines) : lent_(lendLines), port_(pty_.slave(), options()) {
        EXPECT_TRUE(pty_.ok()) << "cannot create a pty pair";
        shim::lend(lent_);
    }
    ~TtyBackend() override {
        port_.close();
        shim::lend(false);
    }
    SerialPort& port() override { return port_; }
    bool hasModemLines() const override { return lent_; }
    platform::LineLevels lines() override { return {.txd = true, .rts = shim::lines().rts, .dtr = shim::lines().dtr}; }
    Activity takeActivity() override {
        Activity a;
        bool waited = false;
        for (shim::Call call : shim::calls()) {
            if (call == shim::Call::TransmitterWait) waited = true;
            if (call != shim::Call::LineChange) continue;
            ++a.lineChanges;
            if (written_ && !waited) a.changesAfterTheBytes = false;
        }
        a.waitedForTransmitter = waited;
        a.deviceCalls = static_cast<int>(shim::calls().size());
        shim::clearCalls();
        written_ = false;
        return a;
    }
    bool byteGetsThrough(std::uint8_t byte) override {
        port_.output(byte);
        return pty_.read(1) == std::string(1, static_cast<char>(byte));
    }
    bool runsAt(int baud) override {
        const termios t = pty_.slaveTermios();
        return ::cfgetospeed(&t) == (baud == 9600 ? B9600 : baud == 115200 ? B115200 : B0);
    }
    void unplug() override { pty_.closeMaster(); }

private:
    void noteWritten() override { written_ = true; }
    static platform::TtyPortOptions options() {
        platform::TtyPortOptions o;
        o.consoleActivePath = "/nonexistent/console-list";
        return o;
    }
    testing_support::PtyPair pty_;
    bool lent_;
    platform::TtyPort port_;
    bool written_ = false;
};

// The tty port on a model of a 16550 UART and its driver in front of the
// simulated line: the port's calls as the shell makes them for
// --port sim:adapter=16550, with modem lines of its own.
class AdapterBackend final : public Backend {
public:
    AdapterBackend() : line_("16550") {
        line_.model->line().attach(&recorder_);
        takeActivity();
    }
    SerialPort& port() override { return line_.port; }
    bool hasModemLines() const override { return true; }
    platform::LineLevels lines() override { return line_.model->line().levels(); }
    Activity takeActivity() override {
        Activity a;
        line_.model->line().poll();
        const auto& events = recorder_.events;
        for (std::size_t i = seen_; i < events.size(); ++i) {
            if (events[i].wire == platform::Wire::TXD) continue;
            ++a.lineChanges;
            if (events[i].time < bytesLeaveAt_) a.changesAfterTheBytes = false;
        }
        const auto& c = line_.calls();
        const int calls = c.modemLines + c.writes + c.drains + c.queueCounts + c.lineStatus;
        const int waits = c.drains + c.lineStatus;
        a.waitedForTransmitter = waits > waitsSeen_ || line_.now() > lookedAt_;
        a.deviceCalls = calls - callsSeen_;
        seen_ = events.size();
        lookedAt_ = line_.now();
        callsSeen_ = calls;
        waitsSeen_ = waits;
        return a;
    }
    bool byteGetsThrough(std::uint8_t byte) override {
        const auto before = recorder_.of(platform::Wire::TXD).size();
        line_.port.output(byte);
        line_.pump.clock().waitUntil(line_.now() + 10 * platform::kMillisecond);
        line_.model->line().poll();
        return recorder_.of(platform::Wire::TXD).size() > before;
    }
    bool runsAt(int baud) override { return line_.model->line().settings().baud == baud; }
    void unplug() override { line_.model->line().unplugAt(line_.now()); }

private:
    void noteWritten() override {
        takeActivity();
        bytesLeaveAt_ = line_.model->line().transmitterEmptyAt();
    }
    testing_support::AdapterLine line_;
    testing_support::LineRecorder recorder_;
    std::size_t seen_ = 0;
    int callsSeen_ = 0, waitsSeen_ = 0;
    platform::Nanos lookedAt_ = 0, bytesLeaveAt_ = 0;
};

struct BackendCase {
    const char* name;
    std::function<std::unique_ptr<Backend>()> make;
};
void PrintTo(const BackendCase& c, std::ostream* os) { *os << c.name; }

using LineSetter = void (SerialPort::*)(bool);

class SerialPortContract : public ::testing::TestWithParam<BackendCase> {
protected:
    void SetUp() override { backend = GetParam().make(); }
    SerialPort& port() { return backend->port(); }

    // A line set as the contract has it: where the device has no modem lines
    // every setting is refused as such, and the port stays open.
    void setLine(LineSetter set, bool level) {
        if (backend->hasModemLines()) {
            EXPECT_NO_THROW((port().*set)(level));
            return;
        }
        EXPECT_EQ(kindOf([&] { (port().*set)(level); }), Kind::NoModemLines);
        EXPECT_TRUE(port().isOpen());
    }

    std::unique_ptr<Backend> backend;
};

TEST_P(SerialPortContract, OpeningAnOpenPortIsRefusedAndLeavesThePortAsItWas) {
    port().open("115200,N,8,1");
    setLine(&SerialPort::setRts, true);
    setLine(&SerialPort::setDtr, true);
    backend->takeActivity();

    // Even a text that is no settings at all: the port's state is what is wrong.
    for (const char* text : {"9600,N,8,2", "115200,N,8,1", "fast"}) {
        SCOPED_TRACE(text);
        std::string message;
        EXPECT_EQ(kindOf([&] { port().open(text); }, &message), Kind::AlreadyOpen);
        EXPECT_NE(message.find(port().deviceName()), std::string::npos) << message;
        EXPECT_TRUE(port().isOpen());
        EXPECT_TRUE(backend->runsAt(115200)) << "the refused settings were applied";
        if (backend->hasModemLines()) {
            EXPECT_EQ(backend->takeActivity().lineChanges, 0) << "a refused open must not drop a line";
            EXPECT_TRUE(backend->lines().rts);
            EXPECT_TRUE(backend->lines().dtr);
        }
        EXPECT_TRUE(backend->byteGetsThrough(0x55));
    }

    // New settings take a close first.
    port().close();
    port().open("9600,N,8,1");
    EXPECT_TRUE(backend->runsAt(9600));
}

TEST_P(SerialPortContract, AnOpenThatFailsLeavesThePortClosedAndReadyToOpen) {
    for (const char* text : {"", "115200,X,8,1", "115200,N,8,3"}) {
        EXPECT_EQ(kindOf([&] { port().open(text); }), Kind::Settings) << text;
        EXPECT_FALSE(port().isOpen()) << text;
    }
    port().open("115200,N,8,1");
    EXPECT_TRUE(port().isOpen());
    EXPECT_TRUE(backend->byteGetsThrough(0xFF));
}

TEST_P(SerialPortContract, EveryCallOnAClosedPortButTheHarmlessOnesIsRefusedAsClosed) {
    struct Call {
        const char* name;
        std::function<void(SerialPort&)> call;
    };
    const Call refused[] = {
        {"setRts(true)", [](SerialPort& p) { p.setRts(true); }},
        {"setRts(false)", [](SerialPort& p) { p.setRts(false); }},
        {"setDtr(true)", [](SerialPort& p) { p.setDtr(true); }},
        {"setDtr(false)", [](SerialPort& p) { p.setDtr(false); }},
        {"output", [](SerialPort& p) { p.output(std::uint8_t{0xFF}); }},
        {"input", [](SerialPort& p) { p.input(); }},
        {"inBufferCount", [](SerialPort& p) { p.inBufferCount(); }},
    };
    // The ways a port comes to be closed, in turn on the one port.
    const std::pair<const char*, std::function<void()>> states[] = {
        {"never opened", [] {}},
        {"after a refused open", [&] { EXPECT_THROW(port().open("115200,N,9,1"), PortError); }},
        {"closed after use",
         [&] {
             port().open("115200,N,8,1");
             backend->write(3);
             port().close();
         }},
        {"closed twice", [&] { port().close(); }},
    };
    for (const auto& [state, reach] : states) {
        SCOPED_TRACE(state);
        reach();
        EXPECT_FALSE(port().isOpen());
        for (const Call& c : refused) EXPECT_EQ(kindOf([&] { c.call(port()); }), Kind::Closed) << c.name;
        EXPECT_NO_THROW(port().close());
        EXPECT_NO_THROW(port().setOutputQueueLimit(1));
        EXPECT_FALSE(port().deviceName().empty());
    }
}

TEST_P(SerialPortContract, AnUnchangedLevelCostsNoWaitAndNoCallOnTheDevice) {
    port().open("115200,N,8,1");
    setLine(&SerialPort::setRts, true);
    setLine(&SerialPort::setDtr, false);
    backend->write(16);  // a line change would now have to wait for these
    backend->takeActivity();

    setLine(&SerialPort::setRts, true);
    setLine(&SerialPort::setDtr, false);
    setLine(&SerialPort::setRts, true);
    const Activity same = backend->takeActivity();
    if (!backend->hasModemLines()) return;  // no level was ever set, so none is unchanged
    EXPECT_EQ(same.lineChanges, 0);
    EXPECT_FALSE(same.waitedForTransmitter);
    EXPECT_EQ(same.deviceCalls, 0);

    // The same calls with a level that does change do both.
    setLine(&SerialPort::setRts, false);
    const Activity changed = backend->takeActivity();
    EXPECT_EQ(changed.lineChanges, 1);
    EXPECT_TRUE(changed.waitedForTransmitter);
    EXPECT_FALSE(backend->lines().rts);
}

TEST_P(SerialPortContract, ALineChangeReachesTheLineOnlyAfterTheBytesWrittenBeforeIt) {
    port().open("115200,N,8,1");
    backend->takeActivity();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        backend->write(4);
        setLine(&SerialPort::setRts, round % 2 == 0);
        setLine(&SerialPort::setDtr, round % 2 == 0);
        const Activity a = backend->takeActivity();
        if (!backend->hasModemLines()) continue;
        EXPECT_EQ(a.lineChanges, 2);
        EXPECT_TRUE(a.waitedForTransmitter);
        EXPECT_TRUE(a.changesAfterTheBytes);
    }
    EXPECT_TRUE(backend->byteGetsThrough(0xFF)) << "a device without modem lines still passes bytes";
}

TEST_P(SerialPortContract, ADeviceThatWentAwayFailsWithAnIoErrorAndStillCloses) {
    port().open("115200,N,8,1");
    ASSERT_TRUE(backend->byteGetsThrough(0xFF));
    backend->unplug();
    std::string message;
    EXPECT_EQ(kindOf([&] { port().output(std::uint8_t{0xFF}); }, &message), Kind::Io);
    EXPECT_NE(message.find(port().deviceName()), std::string::npos) << message;
    EXPECT_EQ(kindOf([&] { port().input(); }), Kind::Io);
    EXPECT_NO_THROW(port().close());
    EXPECT_FALSE(port().isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Backends, SerialPortContract,
    ::testing::Values(BackendCase{"SimulatedPort", [] { return std::make_unique<SimulatedBackend>(); }},
                      BackendCase{"TtyPortOnAPty", [] { return std::make_unique<TtyBackend>(false); }},
                      BackendCase{"TtyPortWithModemLines", [] { return std::make_unique<TtyBackend>(true); }},
                      BackendCase{"TtyPortOnA16550Model", [] { return std::make_unique<AdapterBackend>(); }}),
    [](const ::testing::TestParamInfo<BackendCase>& info) { return std::string(info.param.name); });

}  // namespace
