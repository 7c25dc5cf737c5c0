#pragma once
// Vudi on the network: BASE/play/set (ON or OFF, as "Пуск" when it would
// change), its state, and a Home Assistant switch for playback.

#include "animation/vudi_window.h"
#include "app/mqtt_client.h"

namespace animation {

app::NetworkBinding vudiNetwork(VudiWindow& window);

}  // namespace animation
