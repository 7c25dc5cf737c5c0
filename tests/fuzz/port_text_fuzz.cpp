// libFuzzer target: the texts a user hands the serial port layer, the
// settings text and the port name (COMn, a path, sim with its options,
// ftdi with its serial number).
// Every input either parses to something sound or is refused with the
// documented exception; nothing else may happen.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/serial/port_names.h"
#include "platform/serial/serial_port.h"
#include "platform/serial/serial_settings.h"
#include "sim/sim_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    try {
        const platform::SerialSettings s = platform::parseSerialSettings(text);
        if (s.baud <= 0 || s.dataBits < 5 || s.dataBits > 8 || (s.stopBits != 1 && s.stopBits != 2) ||
            std::string_view("NEOMS").find(s.parity) == std::string_view::npos)
            std::abort();
        if (s.frameBits() < 7 || s.frameBits() > 12) std::abort();
    } catch (const platform::PortError& e) {
        if (e.kind() != platform::PortError::Kind::Settings) std::abort();
    }

    const std::string name(text);
    try {
        const std::string resolved = platform::resolvePortName(name);
        if (resolved != name && !resolved.starts_with("/dev/ttyS")) std::abort();
        const std::string shown = platform::shownPortName(name);
        if (!shown.starts_with(name) || (resolved != name && shown != name + " (" + resolved + ")")) std::abort();
    } catch (const std::invalid_argument& e) {
        // Only a COM name that counts no port, and the message names it.
        if (std::string_view(e.what()).find("'" + name + "'") == std::string_view::npos) std::abort();
    }

    if (platform::isFtdiPortName(text)) {
        try {
            const std::string serial = platform::ftdiSerialOf(text);
            if (serial.empty() != (text == "ftdi")) std::abort();
        } catch (const std::invalid_argument&) {
            if (text != "ftdi:") std::abort();
        }
    }
    if (sim::isSimulatedPortName(text)) {
        try {
            const sim::SimOptions o = sim::parseSimOptions(text);
            if (o.floodBytesPerSecond < 0 || (o.unplugAfter < 0 && o.unplugAfter != -1)) std::abort();
        } catch (const std::invalid_argument&) {
        }
    }
    return 0;
}
