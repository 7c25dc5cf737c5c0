#pragma once
// The drain both kinds of program run after their bytes: run the line's
// pump once (the commands the window has handed over, the line's timers, the
// close), take what arrived on the receive line (its content never matters),
// and go on while bytes keep coming. It runs at least once; the count is
// tested after each pass. On a port whose bytes can come faster than any
// line brings them (a pty), it stops after 4 KiB, the rest waiting for the
// next drain, so that a flood there cannot hold the output.

#include <string>

#include "platform/loop/event_pump.h"
#include "platform/serial/serial_port.h"

namespace platform {

// `scratch` collects the received bytes and is left empty. Returns false when
// a command closed the port (the window closed): the caller then touches the
// line no more.
bool drainReceived(SerialPort& port, EventPump& pump, std::string& scratch);

}  // namespace platform
