#pragma once
// The port of a program that runs without one (Vudi editing without the
// panel): never opened, nothing ever reaches a line. Every call but close
// fails as on a closed port.

#include "platform/serial/serial_port.h"

namespace platform {

class NoPort final : public SerialPort {
public:
    void open(const std::string&) override { throw PortError(PortError::Kind::Other, "no port: running without one"); }
    void close() override {}
    bool isOpen() const override { return false; }
    void setRts(bool) override { closed(); }
    void setDtr(bool) override { closed(); }
    using SerialPort::output;
    void output(std::span<const std::uint8_t>) override { closed(); }
    std::string input() override { closed(); }
    std::size_t inBufferCount() override { closed(); }
    std::string deviceName() const override { return "none"; }

private:
    [[noreturn]] static void closed() { throw PortError(PortError::Kind::Closed, "none: not open"); }
};

}  // namespace platform
