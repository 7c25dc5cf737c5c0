#pragma once
// The serial port as an FTDI chip in bit-bang mode gives it (--port ftdi,
// --port sim:adapter=ft232r-bitbang): line changes and bytes become pin
// states (BitBangEncoder) that the chip puts out at its own clock, in order.
// The ordering guarantee of every port holds by construction: a line change
// is a state after the states of every byte written before it.
//
// When states travel: a transfer framed by DTR goes to the chip whole, in
// one USB write, when DTR is released (the panel latches on that release, so
// it must not wait for anything after it). Outside a framed transfer what was
// written goes when the program next reads, which it does after each write
// (the receive drain). A long run without either goes in chunks. The writes
// return while the chip still works through earlier ones, so the program
// runs a little ahead of the pins and the chip's clock paces it.
//
// There is no receive line in bit-bang mode (RXD is an input pin): input()
// is always empty. Line changes made before the first write (at open) reach
// the pins with it.

#include <memory>

#include "platform/ftdi/bitbang_device.h"
#include "platform/ftdi/bitbang_encoder.h"
#include "platform/serial/serial_port.h"

namespace platform {

class FtdiBitBangPort final : public SerialPort {
public:
    // States on their way to the chip, ahead of the pins: about three panel
    // columns, a few milliseconds, enough to ride out a late wake-up or a
    // slow event pass without the line going idle.
    static constexpr std::size_t kInFlightStates = 2048;
    // The highest bit rate: four ticks a bit must stay well inside what a
    // full-speed USB link carries (about a megabyte a second).
    static constexpr int kMaxBaud = 250000;

    explicit FtdiBitBangPort(std::unique_ptr<BitBangDevice> device, BitBangTiming timing = {});
    ~FtdiBitBangPort() override;
    FtdiBitBangPort(const FtdiBitBangPort&) = delete;
    FtdiBitBangPort& operator=(const FtdiBitBangPort&) = delete;

    void open(const std::string& settings) override;
    void close() override;
    bool isOpen() const override { return encoder_ != nullptr; }
    void setRts(bool asserted) override;
    void setDtr(bool asserted) override;
    using SerialPort::output;
    void output(std::span<const std::uint8_t> bytes) override;
    // In frames: a byte written reaches the pins after at most this many
    // frames ahead of it on their way and the chip's own buffer.
    void setOutputQueueLimit(std::size_t bytes) override;
    std::string input() override;
    std::size_t inBufferCount() override;
    std::string deviceName() const override { return device_->name(); }

    // The tick rate the chip was set to at open.
    double ticksPerSecond() const { return ticksPerSecond_; }
    BitBangDevice& device() { return *device_; }

private:
    void checkOpen(const char* what) const;
    void send();
    void applyInFlightLimit();

    std::unique_ptr<BitBangDevice> device_;
    BitBangTiming timing_;
    std::unique_ptr<BitBangEncoder> encoder_;  // set while open
    double ticksPerSecond_ = 0;
    std::size_t queueFrames_ = SIZE_MAX;  // none set: the default in-flight limit
};

}  // namespace platform
