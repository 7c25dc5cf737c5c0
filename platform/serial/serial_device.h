#pragma once
// The calls the tty port makes on a serial device, and nothing more: the
// seam between the port's ordering of line changes and what answers it. A
// real tty answers through termios and ioctl (TtyDevice); each simulated
// adapter answers as its driver and chip would (sim/adapter_*), so the same
// ordering logic runs against both.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/serial/driver_table.h"
#include "platform/serial/serial_settings.h"

namespace platform {

enum class ModemLine { Rts, Dtr };

class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    // The device as the user named it, for messages ("/dev/ttyUSB0", "sim:adapter=ftdi").
    virtual std::string name() const = 0;
    // Opens at `settings` with no handshaking of any kind. Throws PortError
    // naming the device and the reason; `settingsText` is what the caller
    // asked for, to quote.
    virtual void open(const SerialSettings& settings, const std::string& settingsText) = 0;
    // Lets go; bytes not yet sent are discarded.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The driver behind the device; known once it is open.
    virtual TtyDriver driver() const = 0;

    // TIOCMBIS / TIOCMBIC: the change takes effect at once, whatever is still
    // queued. Throws PortError (NoModemLines where there are none).
    virtual void setModemLine(ModemLine line, bool asserted) = 0;
    // write(): hands every byte to the driver, waiting while its buffer is full.
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    // tcdrain(): returns when the driver says its output is done, which is
    // not always when the line is.
    virtual void drain() = 0;
    // TIOCOUTQ: bytes the driver still counts as queued; none where it does not answer.
    virtual std::optional<std::size_t> queuedForOutput() = 0;
    // TIOCSERGETLSR & TIOCSER_TEMT: none where the driver does not answer.
    virtual std::optional<bool> transmitterEmpty() = 0;
    // read(): up to `most` of the bytes waiting; FIONREAD.
    virtual std::string read(std::size_t most) = 0;
    virtual std::size_t readable() = 0;
};

}  // namespace platform
