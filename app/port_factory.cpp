#include "app/port_factory.h"

#include "platform/port_names.h"
#include "platform/tty_port.h"
#include "sim/adapters.h"

namespace app {

OpenedPort openPort(const std::string& name, platform::Clock& clock, const PortWarning& warn) {
    OpenedPort opened;
    platform::TtyPortOptions tty;
    tty.warn = warn;
    if (isSimulatedPortName(name)) {
        opened.sim = parseSimOptions(name);
        if (!opened.sim.adapter.empty()) {
            // The model answers the tty port as the adapter's driver would;
            // the devices hang on the chip's UART behind it.
            std::unique_ptr<sim::AdapterModel> model = sim::makeAdapterModel(opened.sim.adapter, clock);
            opened.simulated = &model->line();
            tty.clock = &clock;
            opened.port = std::make_unique<platform::TtyPort>(std::move(model), tty);
        } else {
            auto port = std::make_unique<platform::SimulatedPort>(clock);
            opened.simulated = port.get();
            opened.port = std::move(port);
        }
        if (opened.sim.unplugAfter >= 0) opened.simulated->unplugAt(clock.now() + opened.sim.unplugAfter);
        return opened;
    }
    tty.shownName = platform::shownPortName(name);
    opened.port = std::make_unique<platform::TtyPort>(platform::resolvePortName(name), tty);
    return opened;
}

}  // namespace app
