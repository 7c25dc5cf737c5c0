/*
 * Builds port errors as values and leaves throwing to the caller; both carry Kind::Io, so only the
 * text tells an unplugged device from a stalled write.
 */
#include "platform/serial/port_texts.h"

namespace platform {

PortError deviceUnpluggedError(const std::string& device, const std::string& doing) {
    return PortError(PortError::Kind::Io,
                     device + ": input/output error while " + doing + " (the device was unplugged)");
}

// The seconds follow the limit: 5 * kSecond reads as 5 s.
PortError writeTimedOutError(const std::string& device) {
    return PortError(PortError::Kind::Io,
                     device + ": write timed out (nothing sent for " + std::to_string(kWriteTimeout / kSecond) + " s)");
}

const char* const kDialoutHint =
    "add your user to the 'dialout' group (sudo usermod -aG dialout $USER), then log in again";

}  // namespace platform
