/*
 * Turns elapsed clock time into received bytes, so the rate does not depend on the timer ticking
 * punctually.
 */
#include "sim/flood.h"

#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>

namespace sim {

void startFlood(SimulatedPort& port, double bytesPerSecond, QObject& owner) {
    auto* timer = new QTimer(&owner);
    auto last = std::make_shared<platform::Nanos>(port.clock().now());
    auto owed = std::make_shared<double>(0.0);
    QObject::connect(timer, &QTimer::timeout, &owner, [&port, bytesPerSecond, last, owed] {
        const platform::Nanos now = port.clock().now();
        *owed += bytesPerSecond * double(now - *last) / double(platform::kSecond);
        *last = now;
        // At 11520 bytes per second, 2 ms owe 23.04 bytes: 23 go out and 0.04 carries over.
        const auto n = static_cast<std::size_t>(*owed);
        *owed -= double(n);
        // One tick delivers at most 65536 bytes.
        port.receive(std::string(std::min<std::size_t>(n, 1 << 16), '\x55'));
    });
    timer->start(2);
}

}  // namespace sim
