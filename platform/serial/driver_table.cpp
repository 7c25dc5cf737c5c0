#include "platform/serial/driver_table.h"

#include <array>
#include <string_view>

namespace platform {
namespace {

using Wait = LineChangeWait;
using Pacing = QueuePacing;

// A USB chip of the kinds these drivers serve holds up to a few hundred
// bytes (256 on a PL2303HX); the guard never waits longer than that many
// frames.
constexpr std::size_t kChipFifoBound = 256;

constexpr DriverWay kUart{PortKind::Uart, Wait::TransmitterEmpty, Pacing::QueueCount, true, 0};
constexpr DriverWay kDrainReachesChip{PortKind::UsbAdapter, Wait::Drain, Pacing::WireTime, true, 0};
constexpr DriverWay kDrainStopsAtHost{PortKind::UsbAdapter, Wait::DrainAndGuard, Pacing::WireTime, false,
                                      kChipFifoBound};
// A pty has no modem lines to order; tcdrain returns at once on it.
constexpr DriverWay kPty{PortKind::Pty, Wait::Drain, Pacing::WireTime, true, 0};
// Neither bus nor name known (sysfs says nothing, and the major number
// names no driver): the live transmitter-empty status is asked only where a
// UART is known to answer it, since ftdi_sio answers it from a stale report.
// tcdrain, then the wire time of what a chip may still hold; the order is
// not guaranteed, and the user is told.
constexpr DriverWay kUnknown{PortKind::Unknown, Wait::DrainAndGuard, Pacing::WireTime, false, kChipFifoBound};

struct Row {
    std::string_view name;
    DriverWay way;
};

// By the name sysfs gives the driver. The serial core's own port driver
// ("port") stands in front of the hardware's on kernels with a serial-base
// bus; the usb-serial drivers bind as "<name>" or "<name>-uart".
constexpr std::array kRows = {
    Row{"serial8250", kUart},
    Row{"serial", kUart},  // 8250_pnp and 8250_pci
    Row{"port", kUart},
    Row{"exar_serial", kUart},
    Row{"dw-apb-uart", kUart},
    Row{"of_serial", kUart},
    Row{"uart-pl011", kUart},
    Row{"imx-uart", kUart},
    Row{"omap8250", kUart},
    Row{"bcm2835-aux-uart", kUart},
    Row{"msm_serial", kUart},
    Row{"ftdi_sio", kDrainReachesChip},
    Row{"cp210x", kDrainReachesChip},
    Row{"ch341-uart", kDrainStopsAtHost},
    Row{"ch341", kDrainStopsAtHost},
    Row{"pl2303", kDrainStopsAtHost},
    Row{"cdc_acm", kDrainStopsAtHost},
};

}  // namespace

DriverWay driverWay(const TtyDriver& driver) {
    if (driver.bus == DriverBus::Pty) return kPty;
    for (const Row& row : kRows) {
        // A UART's name on a USB bus would be a driver of the same name
        // elsewhere: only the USB rows are taken from a USB bus.
        if (row.name == driver.name && (driver.bus != DriverBus::Usb || row.way.kind == PortKind::UsbAdapter))
            return row.way;
    }
    switch (driver.bus) {
        case DriverBus::SerialCore: return kUart;
        case DriverBus::Usb: return kDrainStopsAtHost;
        default: return kUnknown;
    }
}

std::string lineOrderWarning(const std::string& device, const TtyDriver& driver) {
    if (driverWay(driver).ordered) return {};
    const std::string useInstead =
        " Use a 16550-style UART instead (a COM port on the board or a PCI/PCIe serial card), or an FTDI "
        "(ftdi_sio) or CP210x (cp210x) USB adapter.";
    if (driver.bus == DriverBus::Unknown && driver.name.empty())
        return device +
               " (driver not known): warning: this program cannot guarantee the order of line changes on it. "
               "Neither sysfs nor the device number says which driver is behind it, so a change of RTS or DTR "
               "waits for tcdrain and the bytes' wire time, which may not be enough for what the adapter still "
               "holds, and a panel may latch wrong bits." +
               useInstead;
    const std::string name = driver.name.empty() ? "unknown USB" : driver.name;
    return device + " (driver " + name +
           "): warning: this program cannot guarantee the order of line changes on it. Its driver reports the "
           "bytes sent once they have reached the adapter, not once they have left it, so a change of RTS or DTR "
           "may overtake them and a panel may latch wrong bits." +
           useInstead;
}

}  // namespace platform
