#pragma once
// An FTDI chip in asynchronous bit-bang mode, as the bit-bang port drives it:
// the calls libftdi makes on a real chip, and the simulated chip makes on the
// modelled line. The chip puts out one written state per tick of its clock;
// writes travel over USB into its buffer and wait there for their ticks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/serial/serial_settings.h"
#include "platform/time/clock.h"

namespace platform {

// What the chip taken at open is.
struct BitBangChip {
    std::string model;            // "FT232R", "FT230X", …
    bool highSpeedClock = false;  // the 12 MHz reference of the H chips
    // The pins its EEPROM inverts in UART mode (libftdi's INVERT_* bits,
    // which are the D pins' own: TXD 0x01, RTS 0x04, DTR 0x10). A panel
    // wired to such an adapter expects the inverted levels.
    std::uint8_t invertedPins = 0;
    // False on the chips without the DTR pin (FT230X), which frames the panel's transfers.
    bool hasDtr = true;
};

class BitBangDevice {
public:
    virtual ~BitBangDevice() = default;

    // Takes the chip (detaching the kernel's serial driver from it) and
    // drives the pins in `outputs` from the pin state `idle` on (inverted
    // where the chip's EEPROM inverts a pin), in asynchronous bit-bang mode. Throws PortError naming the device and
    // what the user can do.
    virtual BitBangChip open(std::uint8_t outputs, std::uint8_t idle) = 0;
    // Programs the baud-rate generator as ftdi_set_baudrate(baudrate) does
    // in bit-bang mode (ftdi_bitbang_clock.h). Throws PortError.
    virtual void setBaudrate(int libftdiBaudrate) = 0;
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

    // Writes `perWrite` copies of `state` again and again, two writes in
    // flight, and returns when each write completed (the chip took its last
    // packet), in nanoseconds of the device's own clock, until the last
    // completion is `span` after the one `skip` writes in. Once the chip's
    // buffer is full the completions come at the rate the chip puts states
    // out. Throws PortError.
    virtual std::vector<Nanos> timedWrites(std::uint8_t state, std::size_t perWrite, std::size_t skip, Nanos span) = 0;

    // Waits (bounded) for everything sent to reach the pins, turns the chip
    // back to its UART and lets go of it; the kernel's driver may have it
    // again. Never throws: a chip already gone is simply let go.
    virtual void close() = 0;

    // "ftdi", "ftdi:SERIAL", "sim:adapter=ft232r-bitbang".
    virtual std::string name() const = 0;
};

}  // namespace platform
