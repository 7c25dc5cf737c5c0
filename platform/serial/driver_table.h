#pragma once
// How a line change waits for the bytes written before it, chosen by the
// driver behind the tty. A change of RTS or DTR is a register write on a UART
// and a control request of its own on a USB adapter: either way it takes
// effect at once, while the bytes written before it may still wait in the
// kernel, in transfers on the bus or in the adapter's chip. What can be asked
// about those bytes depends on the driver:
//
// - A UART of the serial core (8250/16550 and the rest of drivers/tty/serial)
//   answers TIOCSERGETLSR from its live line status register, counting the
//   kernel's buffer too: polling it ends within a byte time of the last stop
//   bit.
// - ftdi_sio answers TIOCSERGETLSR from the status the chip last reported
//   (once per latency-timer period, 16 ms by default), which still says
//   "empty" right after a write; the other USB drivers do not answer it at
//   all. On ftdi_sio and cp210x tcdrain asks the chip itself whether it has
//   sent everything.
// - On ch341, pl2303, cdc_acm and every other USB driver tcdrain returns once
//   the host's transfers have completed, with the bytes still in the chip.
//   Nothing the driver offers tells when they have left, so the order cannot
//   be guaranteed there: the port waits for them at the baud rate and warns.
//
// TIOCOUTQ counts a UART's kernel buffer (its FIFO is small); on a USB
// adapter it counts the host's side only, not the hundreds of bytes the chip
// may hold, and a pty always answers 0. A writer that wants only a few bytes
// ahead of the line is paced by the clock on those.

#include <cstddef>
#include <string>

namespace platform {

enum class PortKind { Uart, UsbAdapter, Pty, Unknown };

enum class DriverBus {
    Unknown,     // no bus known (sysfs not readable, or a bus such as pnp or pci that hosts many kinds)
    SerialCore,  // a port of the serial core (serial-base bus)
    Usb,         // usb-serial and the USB class drivers (cdc_acm)
    Pty,         // a pseudo-terminal: no sysfs device at all
};

// The driver bound to a tty, as sysfs names it ("serial8250", "ftdi_sio",
// "ch341-uart") or, for a pty, "pty". An empty name: not known.
struct TtyDriver {
    std::string name;
    DriverBus bus = DriverBus::Unknown;
    bool operator==(const TtyDriver&) const = default;
};

enum class LineChangeWait {
    TransmitterEmpty,  // poll TIOCSERGETLSR for TIOCSER_TEMT (tcdrain where the driver does not answer)
    Drain,             // tcdrain, whose wait reaches the chip
    DrainAndGuard,     // tcdrain, then the wire time of what the chip may still hold
};

enum class QueuePacing {
    QueueCount,  // TIOCOUTQ counts what waits ahead of a small FIFO
    WireTime,    // nothing counts the bytes ahead of the line: the clock paces the writer
};

struct DriverWay {
    PortKind kind;
    LineChangeWait wait;
    QueuePacing pacing;
    // A change of RTS or DTR is known to reach the line only after the
    // bytes written before it. False: a warning at open.
    bool ordered;
    // The most the chip can hold once tcdrain has returned: the bound of the
    // guard wait (DrainAndGuard only).
    std::size_t chipFifoBytes;
};

DriverWay driverWay(const TtyDriver& driver);

// The warning given at open where the order cannot be guaranteed (empty
// where it can): names the device and the driver, and what to use instead.
std::string lineOrderWarning(const std::string& device, const TtyDriver& driver);

}  // namespace platform
