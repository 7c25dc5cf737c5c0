#pragma once
// What every port backend and model tells the user, and the limits those
// texts quote: one wording whichever way the line is driven (a tty, an FTDI
// chip through libusb, the simulated line, the chip model).

#include <string>

#include "platform/serial/serial_port.h"
#include "platform/time/clock.h"

namespace platform {

// A write that hands nothing to the device for this long gives up: with
// flow control off only a dead or wedged device stops taking bytes.
inline constexpr Nanos kWriteTimeout = 5 * kSecond;

// The device went away under a call (EIO from a tty whose adapter was
// pulled, libusb's "no device", the simulated unplug). `doing` is what the
// port was doing ("writing", "setting RTS"): a program that only sends must
// not be told that a read failed.
PortError deviceUnpluggedError(const std::string& device, const std::string& doing);

// Nothing went out for kWriteTimeout.
PortError writeTimedOutError(const std::string& device);

// How a user gets the right to open a serial device.
extern const char* const kDialoutHint;

}  // namespace platform
