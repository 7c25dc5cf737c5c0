#include "sim/simulated_hardware.h"

#include "platform/ftdi/ftdi_bitbang_port.h"
#include "platform/serial/tty_port.h"
#include "sim/adapters.h"

namespace sim {

SimulatedHardware makeSimulatedHardware(const SimOptions& options, platform::Clock& clock,
                                        const std::function<void(const std::string&)>& warn, SimulatedThreads threads) {
    SimulatedHardware hw;
    const platform::Nanos unplugAt = options.unplugAfter >= 0 ? clock.now() + options.unplugAfter : -1;
    if (options.adapter == kBitBangAdapter) {
        Ft232rModel model;
        if (options.chipClock) model.ticksPerBaud = *options.chipClock;
        if (options.chipJitter) model.jitter = *options.chipJitter;
        auto chip = std::make_unique<Ft232rBitBangChip>(clock, model);
        chip->unplugAt(unplugAt);
        hw.line = hw.chip = chip.get();
        // `warn` takes the port's note on a chip whose clock is not its table's too.
        hw.port =
            std::make_unique<platform::FtdiBitBangPort>(std::move(chip), platform::FtdiBitBangPort::Options{0, warn});
        return hw;
    }
    if (!options.adapter.empty()) {
        // The model answers the tty port as the adapter's driver would;
        // the devices hang on the chip's UART behind it.
        std::unique_ptr<AdapterModel> model = makeAdapterModel(options.adapter, clock);
        hw.uart = &model->line();
        platform::TtyPortOptions tty;
        tty.warn = warn;
        tty.clock = &clock;
        hw.port = std::make_unique<platform::TtyPort>(std::move(model), tty);
    } else {
        auto port = std::make_unique<SimulatedPort>(clock);
        hw.uart = port.get();
        hw.port = std::move(port);
    }
    hw.uart->unplugAt(unplugAt);
    hw.line = hw.uart;
    // The program's line thread drives it while the simulated devices'
    // windows look at it from the window's thread.
    if (threads == SimulatedThreads::LineAndWindows) hw.uart->shareBetweenThreads();
    return hw;
}

}  // namespace sim
