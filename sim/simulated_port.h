#pragma once
// A model of a UART line, standing in for a real port (--port sim, and every
// test). Bytes are framed at the configured settings (start bit, data bits LSB
// first, parity, stop bits; idle at mark), pass through a bounded output queue
// and a 16-byte transmit FIFO, and leave at the baud rate. The clock is either
// the real one (the port paces the program as a real port would) or a virtual
// one that the wire time of the bytes moves on.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/serial/serial_port.h"
#include "platform/serial/serial_settings.h"
#include "platform/time/clock.h"
#include "platform/time/inheriting_mutex.h"
#include "sim/simulated_line.h"

namespace sim {

using platform::Clock;
using platform::InheritingMutex;
using platform::SerialPort;
using platform::SerialSettings;

struct SimulatedPortOptions {
    // Off only to reproduce the race a naive port has: line changes then take
    // effect at once, overtaking bytes still queued.
    bool orderLineChanges = true;
    std::size_t outputQueueBytes = 4096;
    std::size_t fifoBytes = 16;
    std::size_t receiveBufferBytes = 4096;
    // What the messages and deviceName() call the port: the name the user
    // gave, "sim" or the adapter in front of the line ("sim:adapter=ftdi").
    std::string name = "sim";
};

class SimulatedPort final : public SerialPort, public SimulatedLine {
public:
    explicit SimulatedPort(Clock& clock, SimulatedPortOptions options = {});
    ~SimulatedPort() override;

    void attach(LineListener* listener) override;
    void detachAll() override;
    // From now on used from two threads: the program's line thread drives
    // it while the windows of the simulated devices look at the line and
    // bytes arrive on the receive line. Every call then takes a lock (none is
    // held while the port waits for the wire); a port on one thread, as in
    // every test on the virtual clock, takes none. Called before the second
    // thread starts.
    void shareBetweenThreads();

    void open(const std::string& settings) override;
    void close() override;
    bool isOpen() const override {
        Guard guard(*this);
        return open_;
    }
    void setRts(bool asserted) override;
    void setDtr(bool asserted) override;
    using SerialPort::output;
    void output(std::span<const std::uint8_t> bytes) override;
    void setOutputQueueLimit(std::size_t bytes) override;
    std::string input() override;
    std::size_t inBufferCount() override;
    std::string deviceName() const override { return options_.name; }

    void poll() override;
    void inspect(const std::function<void()>& look) override;

    // Bytes arriving on the receive line; what does not fit the receive
    // buffer is lost, as on a real UART overrun.
    void receive(std::string_view bytes);
    std::uint64_t receiveOverruns() const { return overruns_; }
    // Runs after every input(): a test's stand-in for bytes that arrive while
    // the program is between reading and counting.
    std::function<void()> afterInput;

    // From time t on the device is gone: every operation fails with EIO, as a
    // pulled USB adapter does.
    void unplugAt(Nanos t) {
        Guard guard(*this);
        unplugAt_ = t;
    }

    // The line as the UART of an adapter's chip, fed by a model of the
    // adapter in front of it (sim/adapter_*), which decides when each byte
    // and each line change reaches the chip:
    // Queues a byte at time t, no earlier than any event already reported;
    // it starts once the frames before it have left. The caller keeps the
    // chip's FIFO from overfilling.
    void transmitAt(Nanos t, std::uint8_t byte);
    // The line changes at time t (no earlier than the events reported so
    // far), whatever is still queued. TXD too, for a chip that drives it as
    // a pin between frames.
    void setLineAt(Nanos t, Wire wire, bool asserted);
    // Runs at the start of every poll() with the time polled up to, so that
    // the model hands over what has reached the chip by then.
    void setUpstream(std::function<void(Nanos)> feed) { upstream_ = std::move(feed); }
    // Throws the PortError of a closed or unplugged line.
    void requireUsable(const char* what) {
        Guard guard(*this);
        checkUsable(what);
    }

    // When the last byte written so far will have left the transmitter.
    Nanos transmitterEmptyAt() const {
        Guard guard(*this);
        return txEmptyAt_;
    }
    Nanos frameTime() const { return frameNs_; }
    const SerialSettings& settings() const override { return settings_; }
    const LineLevels& levels() const override { return levels_; }
    Clock& clock() override { return clock_; }

private:
    // Locks a shared port for the length of a call.
    class Guard {
    public:
        explicit Guard(const SimulatedPort& port);
        void unlock();
        void lock();

    private:
        std::unique_lock<InheritingMutex> lock_;
    };
    struct Frame {
        Nanos start;
        std::uint8_t byte;
    };
    void checkUsable(const char* doing);
    void feedFromUpstream();
    void setLine(Wire wire, bool asserted);
    void deliverUntil(Nanos t);
    void notify(const LineEvent& event);
    Nanos bitOffset(int bit) const;
    bool bitLevel(std::uint8_t byte, int bit) const;

    Clock& clock_;
    SimulatedPortOptions options_;
    std::vector<LineListener*> listeners_;
    SerialSettings settings_;
    bool open_ = false;
    LineLevels levels_;
    Nanos frameNs_ = 0;
    // A writer held back by a full queue resumes once this many bytes fit.
    std::size_t resumeRoom_ = 1;
    Nanos txEmptyAt_ = 0;
    std::deque<Frame> frames_;  // started or queued, not yet fully reported
    int nextBit_ = 0;           // next bit of frames_.front() to report
    std::string received_;
    std::uint64_t overruns_ = 0;
    Nanos unplugAt_ = -1;
    std::function<void(Nanos)> upstream_;
    // Only when shared. The devices' windows hold it for a look at the line;
    // should their thread be preempted meanwhile, the line thread waiting
    // for it lends it its priority.
    std::unique_ptr<InheritingMutex> mutex_;
};

}  // namespace sim
