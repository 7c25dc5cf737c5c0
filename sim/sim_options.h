#pragma once
// The simulated port's name with its fault injections:
//   sim                          the simulated hardware
//   sim:unplug-after=2s          the device disappears 2 s after the start (EIO from then on)
//   sim:flood=20000              bytes arrive on the receive line at 20000 bytes a second
//   sim:adapter=ftdi             the line behind a model of a serial adapter: 16550 (a UART on the
//                                board, the line plain sim stands for), ftdi, cp210x, ch341 or cdc-acm; the
//                                program then drives it through the tty port, as it would the hardware;
//                                ft232r-bitbang: an FT232R in bit-bang mode, the model of --port ftdi
//   sim:adapter=ft232r-bitbang,clock=16,jitter=0.5
//                                the chip's states per baud of its rate generator (default 4, where
//                                its tables say 16) and how many ticks early or late a tick may come
//                                (default 2); only with the bit-bang adapter
// Options combine with commas: sim:unplug-after=500ms,flood=11520.

#include <optional>
#include <string>
#include <string_view>

#include "platform/time/clock.h"

namespace sim {

struct SimOptions {
    platform::Nanos unplugAfter = -1;  // < 0: never
    double floodBytesPerSecond = 0;    // 0: a quiet receive line
    std::string adapter;               // one of kAdapterNames or kBitBangAdapter; empty: the plain simulated line
    // The bit-bang chip's clock factor and jitter; none: the model's defaults.
    std::optional<double> chipClock, chipJitter;
};

// The FTDI chip in bit-bang mode: not a serial adapter the tty port drives
// but a port of its own (platform/ftdi/ftdi_bitbang_port.h) on a model of the chip.
constexpr std::string_view kBitBangAdapter = "ft232r-bitbang";

// Whether `port` names the simulated hardware ("sim" or "sim:...").
bool isSimulatedPortName(std::string_view port);

// Throws std::invalid_argument naming the text and the option at fault.
SimOptions parseSimOptions(std::string_view port);

// The names adapter= takes, as the user types them: "16550|ftdi|...|ft232r-bitbang".
std::string adapterChoices();

}  // namespace sim
