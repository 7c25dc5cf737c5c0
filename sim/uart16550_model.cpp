#include "sim/uart16550_model.h"

#include "sim/host_timing.h"

namespace sim {
namespace {

sim::SimulatedPortOptions uartLine() {
    sim::SimulatedPortOptions o;
    o.orderLineChanges = false;  // a register write: at once
    o.outputQueueBytes = Uart16550Model::kKernelBufferBytes;
    o.fifoBytes = Uart16550Model::kFifoBytes;
    return o;
}

}  // namespace

Uart16550Model::Uart16550Model(platform::Clock& clock, std::string name)
    : AdapterModel(clock, std::move(name), {"serial8250", platform::DriverBus::SerialCore}, uartLine()) {}

void Uart16550Model::setModemLine(platform::ModemLine line, bool asserted) {
    if (line == platform::ModemLine::Rts)
        line_.setRts(asserted);
    else
        line_.setDtr(asserted);
}

// The line's own queue is the kernel buffer and the FIFO; a full one holds
// the writer back as the tty layer does.
void Uart16550Model::write(std::span<const std::uint8_t> bytes) { line_.output(bytes); }

std::size_t Uart16550Model::waiting() const {
    const Nanos left = line_.transmitterEmptyAt() - clock_.now();
    if (left <= 0) return 0;
    // A frame that starts right now is on the wire already.
    return static_cast<std::size_t>((left - 1) / frameNs());
}

std::optional<std::size_t> Uart16550Model::queuedForOutput() {
    line_.requireUsable("count the bytes queued");
    const std::size_t w = waiting();
    return w > kFifoBytes ? w - kFifoBytes : 0;
}

std::optional<bool> Uart16550Model::transmitterEmpty() {
    line_.requireUsable("read the line status");
    return line_.transmitterEmptyAt() <= clock_.now();
}

void Uart16550Model::drain() {
    line_.requireUsable("drain");
    // The kernel buffer empties into the FIFO first; from then on the
    // status is looked at, and between looks the caller sleeps a jiffy.
    const Nanos empty = line_.transmitterEmptyAt();
    const Nanos bufferEmpty = std::max(clock_.now(), empty - static_cast<Nanos>(kFifoBytes + 1) * frameNs());
    clock_.waitUntil(bufferEmpty);
    if (empty <= bufferEmpty) return;
    const Nanos looks = (empty - bufferEmpty + kJiffy - 1) / kJiffy;
    clock_.waitUntil(bufferEmpty + looks * kJiffy);
    line_.poll();
}

}  // namespace sim
