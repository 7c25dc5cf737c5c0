#include "platform/loop/receive_drain.h"

namespace platform {
namespace {
// Past this much the received bytes are dropped at once, so a flood on the
// receive line cannot grow memory.
constexpr std::size_t kScratchLimit = 4096;
}  // namespace

bool drainReceived(SerialPort& port, EventPump& pump, std::string& scratch) {
    do {
        pump.processEvents();
        if (!port.isOpen()) return false;
        scratch += port.input();
        if (scratch.size() > kScratchLimit) scratch.clear();
    } while (port.inBufferCount() != 0);
    scratch.clear();
    return true;
}

}  // namespace platform
