#pragma once
// The panel's end of the serial port: open and close, and CommOut, which
// clocks one column over RTS (data), TXD (a 0xFF byte per clock) and DTR
// (the frame of a transfer). Nothing else in the panel programs writes to
// the port.

#include <string>

#include "panel/column_frame.h"
#include "platform/loop/event_pump.h"
#include "platform/serial/serial_port.h"

namespace panel {

class PanelLink {
public:
    static constexpr const char* kSettings = "115200,N,8,1";

    PanelLink(platform::SerialPort& port, platform::EventPump& pump) : port_(port), pump_(pump) {}

    // Opens the port and raises RTS and DTR; nothing is sent. Throws PortError.
    void open();
    // Lets go of the port; a CommOut under way stops after its drain.
    void close();
    bool isOpen() const { return port_.isOpen(); }

    // Sends `frame`: DTR up, the one-hot column select (column 0's bit
    // first), the rows (bottom row first), the drain, DTR down. The
    // window's commands and the line's timers are taken inside the drain.
    // Throws PortError.
    void CommOut();

    ColumnFrame frame;

private:
    void clock(bool bit);

    platform::SerialPort& port_;
    platform::EventPump& pump_;
    // Received bytes are read and thrown away; their content never matters.
    std::string receiveScratch_;
};

}  // namespace panel
