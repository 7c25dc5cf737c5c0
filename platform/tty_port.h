#pragma once
// A real serial device through termios and ioctl (Linux).

#include <cstdint>
#include <string>

#include "platform/serial_port.h"
#include "platform/serial_settings.h"

namespace platform {

struct TtyPortOptions {
    // Lists the devices of the system console; a port among them is refused.
    std::string consoleActivePath = "/sys/class/tty/console/active";
    // Off only to measure what the ordering costs; see serial_port.h.
    bool orderLineChanges = true;
};

class TtyPort final : public SerialPort {
public:
    // `device` is a path ("/dev/ttyUSB0"); resolvePortName() maps COMn names.
    explicit TtyPort(std::string device, TtyPortOptions options = {});
    ~TtyPort() override;
    TtyPort(const TtyPort&) = delete;
    TtyPort& operator=(const TtyPort&) = delete;

    void open(const std::string& settings) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    void setRts(bool asserted) override;
    void setDtr(bool asserted) override;
    using SerialPort::output;
    void output(std::span<const std::uint8_t> bytes) override;
    // Counted by the kernel's own buffer (TIOCOUTQ); a UART's FIFO comes on
    // top. A pty reports nothing queued, so there the limit has no effect.
    void setOutputQueueLimit(std::size_t bytes) override { queueLimit_ = bytes; }
    std::string input() override;
    std::size_t inBufferCount() override;
    std::string deviceName() const override { return device_; }

private:
    void setModemLine(int bit, bool asserted, const char* name);
    void waitTransmitterEmpty();
    std::size_t waitForQueueRoom();
    [[noreturn]] void fail(const char* what, int err);

    std::string device_;
    TtyPortOptions options_;
    int fd_ = -1;
    bool written_ = false;     // bytes written since the transmitter was last seen empty
    int rts_ = -1, dtr_ = -1;  // last level set, -1 unknown
    bool lsrSupported_ = true;
    std::size_t queueLimit_ = SIZE_MAX;  // none: the kernel's buffer is the limit
    SerialSettings settings_;
};

}  // namespace platform
