#pragma once
// The serial port as the three programs use it: a port name and a settings
// text at open, two modem lines, bytes out, bytes in. Nothing else.
//
// Ordering guarantee shared by every backend: a change of RTS or DTR reaches
// the line only after every byte written before it has left the transmitter.
// The panel clocks one data bit per 0xFF start bit while sampling RTS, so a
// line change that overtakes bytes still waiting in a kernel buffer or UART
// FIFO makes the panel shift in wrong bits. Callers therefore never wait
// themselves; the port keeps the order.
//
// The rest of the contract, kept by every backend alike. One table of cases
// runs it against the simulated port and the tty port (on a pty and on an
// adapter model), tests/serial_port_contract_test.cpp; the FTDI bit-bang
// port, whose states reach the pins whole at the end of a framed transfer,
// has its cases in tests/ftdi_bitbang_port_test.cpp.
// - Opening a port that is open is refused (Kind::AlreadyOpen), whatever
//   the settings text, and the port stays exactly as it was: its settings,
//   its lines, its queued bytes, its exclusive hold. A quiet reopen would
//   drop DTR, which the panel takes as the latch of a transfer, and would
//   let go of the device for a moment. New settings take a close() first.
// - An open that fails leaves the port closed; it can be opened again.
// - close() on a closed port does nothing.
// - On a closed port setRts, setDtr, output, input and inBufferCount raise
//   Kind::Closed; isOpen, deviceName and setOutputQueueLimit work always.
// - Setting a line to the level the port last gave it is no line change: it
//   returns at once, without waiting for the transmitter and without a call
//   on the device. What a line carries right after open is the backend's
//   business, so a program sets both lines after opening.
// - A device without modem lines (a pseudo-terminal) raises
//   Kind::NoModemLines on every setRts and setDtr; the port stays open and
//   bytes still pass.
// - A device that went away (unplugged, its far end hung up) raises
//   Kind::Io from output and input; close() still succeeds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace platform {

// Every failure of a port ends in one of these; the text names the device and
// the reason, ready to be shown to a user.
class PortError : public std::runtime_error {
public:
    enum class Kind {
        Settings,
        NotFound,
        Busy,
        Permission,
        NotSerial,
        Console,
        NoModemLines,
        Io,
        Closed,
        AlreadyOpen,
        Other
    };
    PortError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the port at the given settings text ("115200,N,8,1"), with no
    // handshaking of any kind. Throws PortError; AlreadyOpen when it is open.
    virtual void open(const std::string& settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    virtual void setRts(bool asserted) = 0;
    virtual void setDtr(bool asserted) = 0;

    // Queues bytes for transmission; waits for room when the output queue is full.
    virtual void output(std::span<const std::uint8_t> bytes) = 0;
    void output(std::uint8_t byte) { output(std::span<const std::uint8_t>(&byte, 1)); }

    // Lets at most `bytes` wait in the output queue ahead of the transmitter's
    // own FIFO; output() sleeps until there is room. A program that repeats
    // one byte for as long as it runs needs this: with a deep queue a new
    // byte reaches the line only after everything already queued. The limit
    // holds until changed, across reopening. A port without a queue of its
    // own has nothing to limit.
    virtual void setOutputQueueLimit(std::size_t /*bytes*/) {}

    // All bytes waiting in the receive buffer (empty when none).
    virtual std::string input() = 0;
    virtual std::size_t inBufferCount() = 0;
    // Received bytes come at most at the line's rate: a UART, an adapter,
    // the simulated line. Not so on a pty, whose far end writes as fast as
    // it likes: a drain that waits for the buffer to be found empty could
    // then wait for good.
    virtual bool receivesAtLineRate() const { return true; }

    // The device as the user named it or as it was resolved ("/dev/ttyUSB0", "sim").
    virtual std::string deviceName() const = 0;
};

}  // namespace platform
