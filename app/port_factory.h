#pragma once
// A port name becomes a port here: "COM1".."COMn" and device paths are ttys,
// "ftdi" and "ftdi:SERIAL" an FTDI chip in bit-bang mode, "sim" and
// "sim:OPTIONS" the simulated hardware, which sim/ puts together from the
// parsed options. openPort() only tells the kinds apart by their prefix.

#include <functional>
#include <memory>
#include <string>

#include "platform/serial/serial_port.h"
#include "platform/time/clock.h"
#include "sim/sim_options.h"
#include "sim/simulated_port.h"

namespace app {

struct OpenedPort {
    // Not yet opened: the program opens it as it loads, with its settings.
    std::unique_ptr<platform::SerialPort> port;
    // With a simulated port name: the line the simulated devices and the
    // trace hang on; null for a real device.
    sim::SimulatedLine* simulated = nullptr;
    // The simulated UART the line runs on (plain sim, or the chip's UART
    // behind an adapter model): the flood pours into its receive buffer.
    // Null for the bit-bang chip, which has no receive line.
    sim::SimulatedPort* simulatedUart = nullptr;
    // The faults the name asks for. The unplug is already set on the port;
    // the flood needs the event loop and is the shell's to start.
    sim::SimOptions sim;
};

// Where a tty port says, as it opens, that its driver cannot keep line
// changes in order; none: stderr.
using PortWarning = std::function<void(const std::string&)>;

// Throws std::invalid_argument naming the text and the part at fault: a
// usage error, found before anything is opened. "sim:adapter=NAME" gives a
// tty port on a model of that adapter, whose line is `simulated`;
// "sim:adapter=ft232r-bitbang" the bit-bang port on the chip model. The
// simulated line is made to be driven by a line thread while the devices'
// windows look at it.
OpenedPort openPort(const std::string& name, platform::Clock& clock, const PortWarning& warn = {});

}  // namespace app
