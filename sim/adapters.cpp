/*
 * Builds the model for an adapter name on the caller's clock: 16550 has a class of its own, while
 * the USB names share one class and differ in the profile handed to it.
 */
#include "sim/adapters.h"

#include <string>

#include "sim/uart16550_model.h"
#include "sim/usb_serial_model.h"

namespace sim {

std::unique_ptr<AdapterModel> makeAdapterModel(std::string_view name, platform::Clock& clock) {
    const std::string portName = "sim:adapter=" + std::string(name);
    if (name == "16550") return std::make_unique<Uart16550Model>(clock, portName);
    if (name == "ftdi") return std::make_unique<UsbSerialModel>(clock, portName, UsbSerialProfile::ftdi());
    if (name == "cp210x") return std::make_unique<UsbSerialModel>(clock, portName, UsbSerialProfile::cp210x());
    if (name == "ch341") return std::make_unique<UsbSerialModel>(clock, portName, UsbSerialProfile::ch341());
    if (name == "cdc-acm") return std::make_unique<UsbSerialModel>(clock, portName, UsbSerialProfile::cdcAcm());
    // Names match exactly, so "FTDI" ends here too.
    return nullptr;
}

}  // namespace sim
