#pragma once
// A serial adapter in front of the simulated line: to the tty port it is a
// SerialDevice that answers as the adapter's driver would (write, tcdrain,
// TIOCOUTQ, TIOCSERGETLSR, the modem-line requests), and behind it the
// simulated line stands for the chip's UART, on which the line's devices and
// recorders hang as they do on --port sim. Each model names its driver as
// sysfs would, so the port's driver table picks the same wait for it as for
// the hardware.

#include <string>

#include "platform/serial/serial_device.h"
#include "platform/time/clock.h"
#include "sim/simulated_port.h"

namespace sim {

using platform::Nanos;

class AdapterModel : public platform::SerialDevice {
public:
    // `name` is the port's name for messages ("sim:adapter=ftdi").
    AdapterModel(platform::Clock& clock, std::string name, platform::TtyDriver driver,
                 sim::SimulatedPortOptions lineOptions = {});

    // The chip's UART: attach devices, poll, inject received bytes or an unplug here.
    sim::SimulatedPort& line() { return line_; }
    platform::Clock& clock() { return clock_; }

    std::string name() const override { return name_; }
    void open(const platform::SerialSettings& settings, const std::string& settingsText) override;
    void close() override;
    bool isOpen() const override { return line_.isOpen(); }
    platform::TtyDriver driver() const override { return driver_; }
    std::string read(std::size_t most) override;
    std::size_t readable() override;

protected:
    // Hands the line everything that reaches the chip by time t; called
    // before every answer and whenever the line is polled.
    virtual void advanceTo(Nanos t) = 0;
    // Back to an empty adapter after open.
    virtual void reset() = 0;
    const platform::SerialSettings& settings() const { return settings_; }
    Nanos frameNs() const { return settings_.frameNanos(); }

    platform::Clock& clock_;
    sim::SimulatedPort line_;

private:
    std::string name_;
    platform::TtyDriver driver_;
    platform::SerialSettings settings_;
};

}  // namespace sim
