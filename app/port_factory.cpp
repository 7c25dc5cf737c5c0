#include "app/port_factory.h"

#include "platform/port_names.h"
#include "platform/tty_port.h"

namespace app {

OpenedPort openPort(const std::string& name, platform::Clock& clock) {
    OpenedPort opened;
    if (isSimulatedPortName(name)) {
        opened.sim = parseSimOptions(name);
        auto port = std::make_unique<platform::SimulatedPort>(clock);
        if (opened.sim.unplugAfter >= 0) port->unplugAt(clock.now() + opened.sim.unplugAfter);
        opened.simulated = port.get();
        opened.port = std::move(port);
        return opened;
    }
    opened.port = std::make_unique<platform::TtyPort>(platform::resolvePortName(name));
    return opened;
}

}  // namespace app
