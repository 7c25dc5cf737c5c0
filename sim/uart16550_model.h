#pragma once
// A 16550-style UART on the board, as the serial core drives it: a kernel
// buffer of a page (4096 bytes) in front of a 16-byte FIFO and the shift
// register; modem lines are a register write and change at once; TIOCOUTQ
// counts the kernel buffer; TIOCSERGETLSR reads the live line status, which
// says "empty" only once the buffer, the FIFO and the shift register are;
// tcdrain waits for the buffer, then looks at the status once per jiffy.

#include "sim/adapter_model.h"

namespace sim {

class Uart16550Model final : public AdapterModel {
public:
    static constexpr std::size_t kKernelBufferBytes = 4096;
    static constexpr std::size_t kFifoBytes = 16;

    explicit Uart16550Model(platform::Clock& clock, std::string name = "sim:adapter=16550");

    void setModemLine(platform::ModemLine line, bool asserted) override;
    void write(std::span<const std::uint8_t> bytes) override;
    void drain() override;
    std::optional<std::size_t> queuedForOutput() override;
    std::optional<bool> transmitterEmpty() override;

private:
    void advanceTo(Nanos) override {}  // every byte goes straight to the line's own queue
    void reset() override {}
    // Bytes not yet started on the wire (the one on it is in the shift register).
    std::size_t waiting() const;
};

}  // namespace sim
