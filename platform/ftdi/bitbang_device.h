#pragma once
// An FTDI chip in asynchronous bit-bang mode, as the bit-bang port drives it:
// the calls libftdi makes on a real chip, and the simulated chip makes on the
// modelled line. The chip puts out one written state per tick of its clock;
// writes travel over USB into its buffer and wait there for their ticks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/serial/serial_settings.h"

namespace platform {

class BitBangDevice {
public:
    virtual ~BitBangDevice() = default;

    // Takes the chip (detaching the kernel's serial driver from it), drives
    // the pins in `outputs` from `idle` on, in asynchronous bit-bang mode, and
    // sets its clock as near `ticksPerSecond` as it can. Returns the tick rate
    // set. Throws PortError naming the device and what the user can do.
    virtual double open(std::uint8_t outputs, std::uint8_t idle, double ticksPerSecond) = 0;
    // The UART framing the states reproduce, once open: a model shows it
    // with the line; a chip has no use for it.
    virtual void reproduces(const SerialSettings& /*settings*/) {}

    // Sends states, one per tick, after everything sent before. Returns once
    // they are on their way; while more than the in-flight limit would be
    // travelling to the chip it first sleeps until enough of it has arrived,
    // so the chip's clock paces the writer. Throws PortError.
    virtual void write(std::span<const std::uint8_t> states) = 0;
    // States allowed on their way to the chip at once (more go when nothing
    // else travels): how far the program may run ahead of the pins.
    virtual void setInFlightLimit(std::size_t states) = 0;

    // Waits (bounded) for everything sent to reach the pins, turns the chip
    // back to its UART and lets go of it; the kernel's driver may have it
    // again. Never throws: a chip already gone is simply let go.
    virtual void close() = 0;

    // "ftdi", "ftdi:SERIAL", "sim:adapter=ft232r-bitbang".
    virtual std::string name() const = 0;
};

}  // namespace platform
