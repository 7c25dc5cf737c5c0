#pragma once
// A real serial device through termios and ioctl (Linux): the tty port's
// calls on the device, answered by the kernel's driver.

#include <string>
#include <vector>

#include "platform/serial/serial_device.h"
#include "platform/serial/uucp_lock.h"

namespace platform {

struct TtyDeviceOptions {
    // Lists the devices of the system console; a port among them is refused.
    std::string consoleActivePath = "/sys/class/tty/console/active";
    // Where the driver behind the tty is looked up: by its name, then by its
    // device number.
    std::string sysClassTty = "/sys/class/tty";
    std::string sysDevChar = "/sys/dev/char";
    // How messages name the device when the user named it otherwise than by
    // its path ("COM2 (/dev/ttyS1)"); empty: the path.
    std::string shownName;
    // Where the UUCP lock file other serial programs honour is written
    // (uucp_lock.h); empty: none.
    std::vector<std::string> lockDirs = defaultLockDirs();
};

class TtyDevice final : public SerialDevice {
public:
    // `device` is a path ("/dev/ttyUSB0").
    explicit TtyDevice(std::string device, TtyDeviceOptions options = {});
    ~TtyDevice() override;
    TtyDevice(const TtyDevice&) = delete;
    TtyDevice& operator=(const TtyDevice&) = delete;

    std::string name() const override { return device_; }
    void open(const SerialSettings& settings, const std::string& settingsText) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    TtyDriver driver() const override { return driver_; }

    void setModemLine(ModemLine line, bool asserted) override;
    void write(std::span<const std::uint8_t> bytes) override;
    void drain() override;
    std::optional<std::size_t> queuedForOutput() override;
    std::optional<bool> transmitterEmpty() override;
    std::string read(std::size_t most) override;
    std::size_t readable() override;

private:
    [[noreturn]] void fail(const char* what, int err);

    std::string path_;
    std::string device_;  // as messages name it
    TtyDeviceOptions options_;
    int fd_ = -1;
    UucpLock lock_;  // held while open
    TtyDriver driver_;
};

}  // namespace platform
