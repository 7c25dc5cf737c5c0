/*
 * Maps a port name to a port object that is not yet opened. The simulated prefix is tested first,
 * then the FTDI one, and whatever is left is taken as a tty name, so a new kind of port needs its
 * test before that last step.
 */
#include "app/port_factory.h"

#include "platform/ftdi/ftdi_bitbang_port.h"
#include "platform/ftdi/libftdi_device.h"
#include "platform/serial/port_names.h"
#include "platform/serial/tty_port.h"
#include "sim/simulated_hardware.h"

namespace app {

OpenedPort openPort(const std::string& name, platform::Clock& clock, const PortWarning& warn) {
    OpenedPort opened;
    if (sim::isSimulatedPortName(name)) {
        opened.sim = sim::parseSimOptions(name);
        sim::SimulatedHardware hw =
            sim::makeSimulatedHardware(opened.sim, clock, warn, sim::SimulatedThreads::LineAndWindows);
        opened.port = std::move(hw.port);
        opened.simulated = hw.line;
        opened.simulatedUart = hw.uart;
        return opened;
    }
    if (platform::isFtdiPortName(name)) {
        opened.port = std::make_unique<platform::FtdiBitBangPort>(
            std::make_unique<platform::LibFtdiDevice>(platform::ftdiSerialOf(name)),
            platform::FtdiBitBangPort::Options{0, warn});
        return opened;
    }
    platform::TtyPortOptions tty;
    tty.warn = warn;
    // The name for showing is derived from the text as given, not from the resolved name.
    tty.shownName = platform::shownPortName(name);
    opened.port = std::make_unique<platform::TtyPort>(platform::resolvePortName(name), tty);
    return opened;
}

}  // namespace app
