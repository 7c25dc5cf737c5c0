#include "platform/loop/receive_drain.h"

namespace platform {
namespace {
// Past this much the received bytes are dropped at once, so a flood on the
// receive line cannot grow memory.
constexpr std::size_t kScratchLimit = 4096;
}  // namespace

bool drainReceived(SerialPort& port, EventPump& pump, std::string& scratch) {
    const bool bounded = !port.receivesAtLineRate();
    std::size_t taken = 0;
    do {
        pump.processEvents();
        if (!port.isOpen()) return false;
        const std::string received = port.input();
        taken += received.size();
        scratch += received;
        if (scratch.size() > kScratchLimit) scratch.clear();
    } while (!(bounded && taken > kScratchLimit) && port.inBufferCount() != 0);
    scratch.clear();
    return true;
}

}  // namespace platform
