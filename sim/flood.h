#pragma once
// sim:flood=BYTES_PER_SECOND: bytes pouring in on the receive line at a
// steady rate, for trying the drain against a flood by hand.

#include <QObject>

#include "sim/simulated_port.h"

namespace sim {

// Feeds `uart` from `owner`'s thread every 2 ms, until `owner` goes.
void startFlood(SimulatedPort& uart, double bytesPerSecond, QObject& owner);

}  // namespace sim
