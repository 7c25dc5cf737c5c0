#pragma once
// The modelled line as the simulated devices and the trace see it.

#include <functional>

#include "platform/serial/serial_settings.h"
#include "platform/serial/wire.h"
#include "platform/time/clock.h"

namespace sim {

using platform::LineEvent;
using platform::LineLevels;
using platform::Nanos;
using platform::Wire;

// A device or a recorder hanging on the line. Events arrive in time order.
class LineListener {
public:
    virtual ~LineListener() = default;
    virtual void onLineEvent(const LineEvent& event) = 0;
    // The port was closed at time t; no further event follows until it opens again.
    virtual void onLineClosed(Nanos /*t*/) {}
};

// A modelled line as the simulated devices and the trace see it, whatever
// drives it (the UART model, the bit-bang chip model): somewhere to hang on,
// the levels it starts from, and its clock.
class SimulatedLine {
public:
    virtual ~SimulatedLine() = default;
    virtual void attach(LineListener* listener) = 0;
    // Lets go of every listener, so that their owners (a device window, a
    // trace) may go before the line; later line changes reach nobody.
    virtual void detachAll() = 0;
    // Hands every line change up to now to the listeners; called on the side
    // that drives the line.
    virtual void poll() = 0;
    // Hands over what the line holds up to now, then runs `look` with the
    // line held still: the devices' windows read their devices here, from
    // the window's thread, while the program's line thread drives the line.
    virtual void inspect(const std::function<void()>& look) = 0;
    virtual const LineLevels& levels() const = 0;
    // The framing the line carries (its rate above all), as the program
    // opened it; all zero before that.
    virtual const platform::SerialSettings& settings() const = 0;
    virtual platform::Clock& clock() = 0;
};

}  // namespace sim
