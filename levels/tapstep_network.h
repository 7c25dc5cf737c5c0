#pragma once
// Tapstep on the network: BASE/position/set (0 to 8, as a click on that
// position), its state, and a Home Assistant select of the nine positions.

#include "app/mqtt_client.h"
#include "levels/tapstep_window.h"

namespace levels {

app::NetworkBinding tapstepNetwork(TapstepWindow& window);

}  // namespace levels
