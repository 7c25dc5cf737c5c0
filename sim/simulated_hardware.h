#pragma once
// The simulated hardware a "sim" port name stands for, put together from its
// parsed options: the simulated UART line (plain, or behind a model of a
// serial adapter that the tty port drives) or the FT232R model in bit-bang
// mode, with the unplug set. The programs (through openPort), the tests and
// the benchmarks all make it here.

#include <functional>
#include <memory>
#include <string>

#include "platform/serial/serial_port.h"
#include "platform/time/clock.h"
#include "sim/ft232r_bitbang_chip.h"
#include "sim/sim_options.h"
#include "sim/simulated_port.h"

namespace sim {

struct SimulatedHardware {
    // Not yet opened: the program opens it as it loads, with its settings.
    std::unique_ptr<platform::SerialPort> port;
    // The line the simulated devices and the trace hang on.
    SimulatedLine* line = nullptr;
    // The simulated UART the line runs on (plain sim, or the chip's UART
    // behind an adapter model): the flood pours into its receive buffer.
    // Null for the bit-bang chip, which has no receive line.
    SimulatedPort* uart = nullptr;
    // With adapter=ft232r-bitbang: the chip model behind the bit-bang port.
    Ft232rBitBangChip* chip = nullptr;
};

enum class SimulatedThreads {
    One,             // one thread drives the line and looks at it (the tests on the virtual clock)
    LineAndWindows,  // a line thread drives it, the devices' windows look at it
};

// `warn` takes the tty port's warning at open, for an adapter model on whose
// driver the order of line changes is not guaranteed; none: stderr. The
// unplug counts from now on `clock`; the flood is the caller's to start
// (startFlood), on its event loop.
SimulatedHardware makeSimulatedHardware(const SimOptions& options, platform::Clock& clock,
                                        const std::function<void(const std::string&)>& warn = {},
                                        SimulatedThreads threads = SimulatedThreads::One);

}  // namespace sim
