#pragma once
// What --list-ports prints: every serial port of the machine with the driver
// behind it, what it is and what the panel programs can rely on there, or why
// they would refuse it; the FTDI chips for bit-bang mode; the simulated
// hardware. The backends find the facts (platform/serial/port_list.h,
// findFtdiDevices, sim's adapter names); every word of the list is here.

#include <string>
#include <vector>

#include "platform/ftdi/libftdi_device.h"
#include "platform/serial/port_list.h"

namespace app {

struct PortListRow {
    std::string device, driver, kind, guarantee;
};

// "UART", "USB adapter", "pty", "unknown".
const char* kindName(platform::PortKind kind);
// What the panel programs can rely on through this driver, in a few words.
std::string guaranteeText(const platform::TtyDriver& driver);

// A port's row: its device, driver, kind and guarantee, or for a port the
// programs refuse "refused: " and why.
PortListRow portListRow(const platform::PortDescription& port);
// The FTDI chips' rows: the port name to give, then what each is.
std::vector<PortListRow> ftdiPortListRows(const std::vector<platform::FtdiDeviceInfo>& devices);
// The simulated hardware's row, with the adapters it can stand behind.
PortListRow simulatedPortListRow();
// The rows in columns, one line each.
std::string formatPortList(const std::vector<PortListRow>& rows);

// What the programs found running (runningPrograms: "ModemManager",
// "brltty") do to serial ports, and how to keep them off: a line each.
std::string otherPortUsersNote(const std::vector<std::string>& running);
// The whole list for this machine, and the note on the programs running
// that take or probe serial ports.
std::string portListing();

}  // namespace app
