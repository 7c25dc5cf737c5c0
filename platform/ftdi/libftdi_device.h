#pragma once
// A real FTDI chip in asynchronous bit-bang mode through libftdi1 (--port
// ftdi, --port ftdi:SERIAL). The only code that calls libftdi or libusb.
//
// libftdi takes the chip from the kernel's serial driver (ftdi_sio): while a
// program drives it, its /dev/ttyUSBn is gone; it comes back when the program
// lets go. Writes are asynchronous USB transfers, so a column goes out while
// the program handles its window; waiting for one sleeps in libusb's event
// handling, never spins.

#include <memory>
#include <string>
#include <vector>

#include "platform/ftdi/bitbang_device.h"
#include "platform/serial/serial_port.h"

namespace platform {

struct FtdiDeviceInfo {
    int bus = 0;
    int address = 0;
    std::string chip;  // "FT232R", "FT232H", ... from the device descriptor
    std::string manufacturer, description, serial;
    // False when the strings could not be read, mostly for want of permission.
    bool readable = true;
};

// The FTDI devices on this machine's USB buses, in libusb's order; empty
// when there are none or USB cannot be searched.
std::vector<FtdiDeviceInfo> findFtdiDevices();

// What a user reads when ftdi_usb_open_dev() fails with `ftdiCode` on the
// device `where` ("USB bus 1, device 5"); `libusbCode` is what libusb_open()
// says about the same device (0 when it was not asked).
PortError ftdiOpenError(const std::string& port, const std::string& where, int ftdiCode, int libusbCode);

class LibFtdiDevice final : public BitBangDevice {
public:
    // `serial` empty: the first FTDI device found.
    explicit LibFtdiDevice(std::string serial);
    ~LibFtdiDevice() override;
    LibFtdiDevice(const LibFtdiDevice&) = delete;
    LibFtdiDevice& operator=(const LibFtdiDevice&) = delete;

    BitBangChip open(std::uint8_t outputs, std::uint8_t idle) override;
    void setBaudrate(int libftdiBaudrate) override;
    void write(std::span<const std::uint8_t> states) override;
    std::vector<Nanos> timedWrites(std::uint8_t state, std::size_t perWrite, std::size_t skip, Nanos span) override;
    void setInFlightLimit(std::size_t states) override { inFlightLimit_ = states; }
    void close() override;
    std::string name() const override { return serial_.empty() ? "ftdi" : "ftdi:" + serial_; }

private:
    struct Session;
    std::string serial_;
    std::unique_ptr<Session> session_;  // set while open
    std::size_t inFlightLimit_ = SIZE_MAX;
};

}  // namespace platform
