#include "platform/ftdi/ftdi_bitbang_port.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {
namespace {
using Kind = PortError::Kind;
// A chip's clock this far off the bit rate would still frame bytes a UART
// reads; further off, the waveform would no longer be the UART's.
constexpr double kRateTolerance = 0.02;
}  // namespace

FtdiBitBangPort::FtdiBitBangPort(std::unique_ptr<BitBangDevice> device, BitBangTiming timing)
    : device_(std::move(device)), timing_(timing) {}

FtdiBitBangPort::~FtdiBitBangPort() { close(); }

void FtdiBitBangPort::checkOpen(const char* what) const {
    if (!encoder_) throw PortError(Kind::Closed, device_->name() + ": port is not open (" + what + ")");
}

void FtdiBitBangPort::open(const std::string& settingsText) {
    // Closing first would put the lines to idle, DTR's release a latch to
    // the panel: an open port stays as it is.
    if (encoder_) throw PortError(Kind::AlreadyOpen, device_->name() + ": the port is already open; close it first");
    // Bad settings are the user's typing: refused before the chip is touched.
    const SerialSettings settings = parseSerialSettings(settingsText);
    if (settings.baud > kMaxBaud)
        throw PortError(Kind::Settings, device_->name() + ": bit-bang output reaches at most " +
                                            std::to_string(kMaxBaud) + " baud, not " + std::to_string(settings.baud));
    const LineLevels idle;  // TXD at mark, RTS and DTR released
    const double wanted = double(timing_.ticksPerBit) * settings.baud;
    const double ticks = device_->open(bitbang_pins::kOutputs, pinsFor(idle), wanted);
    if (std::abs(ticks / wanted - 1) > kRateTolerance) {
        device_->close();
        throw PortError(Kind::Settings, device_->name() + ": the chip's bit-bang clock cannot make " +
                                            std::to_string(settings.baud) + " baud closely enough (it would tick at " +
                                            std::to_string(std::lround(ticks)) + " Hz, not " +
                                            std::to_string(std::lround(wanted)) + ")");
    }
    ticksPerSecond_ = ticks;
    device_->reproduces(settings);
    encoder_ = std::make_unique<BitBangEncoder>(settings, timing_, idle);
    applyInFlightLimit();
}

void FtdiBitBangPort::close() {
    if (!encoder_) return;
    // What was not yet sent never reaches the pins, so the panel sees no half
    // transfer; the lines then drop, as a tty's do on hang-up.
    encoder_.reset();
    const std::vector<std::uint8_t> idle(static_cast<std::size_t>(timing_.lineChangeTicks), pinsFor(LineLevels{}));
    try {
        device_->write(idle);
    } catch (const PortError&) {
        // The chip is gone: there is nothing to put back.
    }
    device_->close();
}

void FtdiBitBangPort::applyInFlightLimit() {
    std::size_t limit = kInFlightStates;
    if (queueFrames_ != SIZE_MAX) {
        const auto perFrame = static_cast<std::size_t>(encoder_->statesPerFrame());
        limit = std::min(limit, std::max<std::size_t>(queueFrames_, 1) * perFrame);
    }
    device_->setInFlightLimit(limit);
}

void FtdiBitBangPort::setOutputQueueLimit(std::size_t bytes) {
    queueFrames_ = bytes;
    if (encoder_) applyInFlightLimit();
}

void FtdiBitBangPort::send() {
    if (encoder_->empty()) return;
    device_->write(encoder_->states());
    encoder_->clear();
}

void FtdiBitBangPort::setRts(bool asserted) {
    checkOpen("setting RTS");
    encoder_->setLine(Wire::RTS, asserted);
    if (encoder_->states().size() >= kInFlightStates) send();
}

void FtdiBitBangPort::setDtr(bool asserted) {
    checkOpen("setting DTR");
    encoder_->setLine(Wire::DTR, asserted);
    if (!asserted || encoder_->states().size() >= kInFlightStates) send();
}

void FtdiBitBangPort::output(std::span<const std::uint8_t> bytes) {
    checkOpen("writing");
    for (std::uint8_t b : bytes) {
        encoder_->byte(b);
        if (encoder_->states().size() >= kInFlightStates) send();
    }
}

std::string FtdiBitBangPort::input() {
    checkOpen("reading");
    if (!encoder_->levels().dtr) send();
    return {};
}

std::size_t FtdiBitBangPort::inBufferCount() {
    checkOpen("reading the receive count");
    if (!encoder_->levels().dtr) send();
    return 0;
}

}  // namespace platform
