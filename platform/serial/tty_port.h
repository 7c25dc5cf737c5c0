#pragma once
// The serial port on a tty: the ordering of line changes against the bytes
// written, and the pacing of a writer that wants only a few bytes ahead of
// the line, for whichever driver is behind the device. The device is a real
// tty (TtyDevice) or a model of an adapter on the simulated line; the port
// reaches either only through the calls of SerialDevice, so what it does on a
// model is what it does on the hardware.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/serial/driver_table.h"
#include "platform/serial/serial_device.h"
#include "platform/serial/serial_port.h"
#include "platform/serial/serial_settings.h"
#include "platform/serial/tty_device.h"
#include "platform/time/clock.h"

namespace platform {

enum class LineOrdering {
    ByDriver,  // the way the driver table picks for the driver behind the device
    // The way every driver got before the table: poll TIOCSERGETLSR, tcdrain
    // where it is not answered. Only to measure what the table mends.
    LsrFirst,
    // None: line changes at once, overtaking bytes still queued. Only to
    // measure what the ordering costs.
    None,
};

// The tty's own options (console list, sysfs folder, the name shown), then
// the port's.
struct TtyPortOptions : TtyDeviceOptions {
    LineOrdering ordering = LineOrdering::ByDriver;
    // What the waits and the pacing count time with; none: the real clock
    // (SteadyClock: each wait sleeps to shortly before its moment and polls
    // for the rest). A simulated adapter shares the clock of its model.
    Clock* clock = nullptr;
    // Where the warning at open goes, for a driver on which the order of line
    // changes cannot be guaranteed; none: stderr.
    std::function<void(const std::string&)> warn;
};

class TtyPort final : public SerialPort {
public:
    // `device` is a path ("/dev/ttyUSB0"); resolvePortName() maps COMn names,
    // and shownPortName() is what to show for them (options.shownName).
    explicit TtyPort(std::string device, TtyPortOptions options = {});
    // The port on any device: a simulated adapter, say.
    explicit TtyPort(std::unique_ptr<SerialDevice> device, TtyPortOptions options = {});
    ~TtyPort() override;
    TtyPort(const TtyPort&) = delete;
    TtyPort& operator=(const TtyPort&) = delete;

    // Warns once (see TtyPortOptions::warn) where the driver cannot keep the order.
    void open(const std::string& settings) override;
    void close() override;
    bool isOpen() const override { return device_->isOpen(); }
    void setRts(bool asserted) override;
    void setDtr(bool asserted) override;
    using SerialPort::output;
    void output(std::span<const std::uint8_t> bytes) override;
    // On a UART the kernel's own buffer is counted (TIOCOUTQ) and its FIFO
    // comes on top. Where nothing counts the bytes still ahead of the line
    // (a USB adapter's chip, a pty), the writer is paced by their wire time
    // instead, a few bytes ahead of the line.
    void setOutputQueueLimit(std::size_t bytes) override { queueLimit_ = bytes; }
    std::string input() override;
    std::size_t inBufferCount() override;
    std::string deviceName() const override { return device_->name(); }

    // Known once open.
    const TtyDriver& driver() const { return driver_; }
    bool receivesAtLineRate() const override { return way_.kind != PortKind::Pty; }
    const DriverWay& way() const { return way_; }
    SerialDevice& device() { return *device_; }

private:
    void setModemLine(ModemLine line, int& cached, bool asserted, const char* name);
    void waitForLine();
    void waitTransmitterEmpty();
    void guardChipFifo();
    std::size_t waitForQueueRoom();
    std::size_t waitForWireRoom();
    void checkOpen(const char* what) const;

    std::unique_ptr<SerialDevice> device_;
    TtyPortOptions options_;
    std::unique_ptr<Clock> ownClock_;
    Clock& clock_;
    TtyDriver driver_;
    DriverWay way_{};
    LineChangeWait wait_ = LineChangeWait::TransmitterEmpty;
    bool lsrAnswered_ = true;
    SerialSettings settings_;
    Nanos frameNs_ = 0;
    int rts_ = -1, dtr_ = -1;  // last level set, -1 unknown
    // Bytes written since the transmitter was last known empty, and when
    // they can have left the line at the earliest: back to back from the
    // first write, at the baud rate.
    std::size_t pending_ = 0;
    Nanos wireFreeAt_ = 0;
    std::size_t queueLimit_ = SIZE_MAX;  // none: the driver's buffer is the limit
};

}  // namespace platform
