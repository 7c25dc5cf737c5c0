#include "app/port_factory.h"

#include "platform/ftdi/ftdi_bitbang_port.h"
#include "platform/ftdi/libftdi_device.h"
#include "platform/serial/port_names.h"
#include "platform/serial/tty_port.h"
#include "sim/adapters.h"
#include "sim/ft232r_bitbang_chip.h"

namespace app {

OpenedPort openPort(const std::string& name, platform::Clock& clock, const PortWarning& warn) {
    OpenedPort opened;
    platform::TtyPortOptions tty;
    tty.warn = warn;
    if (isSimulatedPortName(name)) {
        opened.sim = parseSimOptions(name);
        const platform::Nanos unplugAt = opened.sim.unplugAfter >= 0 ? clock.now() + opened.sim.unplugAfter : -1;
        if (opened.sim.adapter == kBitBangAdapter) {
            auto chip = std::make_unique<sim::Ft232rBitBangChip>(clock);
            chip->unplugAt(unplugAt);
            opened.simulated = chip.get();
            opened.port = std::make_unique<platform::FtdiBitBangPort>(std::move(chip));
            return opened;
        }
        sim::SimulatedPort* uart = nullptr;
        if (!opened.sim.adapter.empty()) {
            // The model answers the tty port as the adapter's driver would;
            // the devices hang on the chip's UART behind it.
            std::unique_ptr<sim::AdapterModel> model = sim::makeAdapterModel(opened.sim.adapter, clock);
            uart = &model->line();
            tty.clock = &clock;
            opened.port = std::make_unique<platform::TtyPort>(std::move(model), tty);
        } else {
            auto port = std::make_unique<sim::SimulatedPort>(clock);
            uart = port.get();
            opened.port = std::move(port);
        }
        uart->unplugAt(unplugAt);
        opened.simulated = opened.simulatedUart = uart;
        // The program's line thread drives it while the simulated devices'
        // windows look at it from the window's thread.
        uart->shareBetweenThreads();
        return opened;
    }
    if (platform::isFtdiPortName(name)) {
        opened.port = std::make_unique<platform::FtdiBitBangPort>(
            std::make_unique<platform::LibFtdiDevice>(platform::ftdiSerialOf(name)));
        return opened;
    }
    tty.shownName = platform::shownPortName(name);
    opened.port = std::make_unique<platform::TtyPort>(platform::resolvePortName(name), tty);
    return opened;
}

}  // namespace app
