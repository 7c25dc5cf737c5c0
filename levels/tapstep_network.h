#pragma once
// Tapstep on the network: BASE/position/set (0 to 8, as a click on that
// position), BASE/level/set (10.0 to 90.0, as --level), its state, and for
// Home Assistant a select of the nine positions and a number of the level.

#include "app/mqtt_client.h"
#include "levels/tapstep_window.h"

namespace levels {

app::NetworkBinding tapstepNetwork(TapstepWindow& window);

}  // namespace levels
