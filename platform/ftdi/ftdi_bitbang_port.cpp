#include "platform/ftdi/ftdi_bitbang_port.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/ftdi/ftdi_bitbang_clock.h"

namespace platform {
namespace {
using Kind = PortError::Kind;
// A measured factor this far from the table's is worth a word to the user.
constexpr double kNoteAbove = 0.03;

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

FtdiBitBangPort::FtdiBitBangPort(std::unique_ptr<BitBangDevice> device)
    : FtdiBitBangPort(std::move(device), Options{}) {}

FtdiBitBangPort::FtdiBitBangPort(std::unique_ptr<BitBangDevice> device, Options options)
    : device_(std::move(device)), options_(std::move(options)) {}

FtdiBitBangPort::~FtdiBitBangPort() { close(); }

int FtdiBitBangPort::ticksPerBitFor(int baud) {
    if (baud <= 0) return kMinTicksPerBit;
    return std::clamp(static_cast<int>(kStatesPerSecond / baud), kMinTicksPerBit, kMaxTicksPerBit);
}

void FtdiBitBangPort::checkOpen(const char* what) const {
    if (!encoder_) throw PortError(Kind::Closed, device_->name() + ": port is not open (" + what + ")");
}

double FtdiBitBangPort::measureStateRate(std::uint8_t idle, std::size_t skip) {
    // The pins stay idle throughout: nothing moves on the wires.
    const std::vector<Nanos> done = device_->timedWrites(idle, kProbeWriteStates, skip, kProbeSpan);
    // The least-squares slope of completion time over writes, from the
    // first write after the buffer filled: the USB frames the completions
    // are reported in average out.
    const std::size_t first = skip;
    if (done.size() < first + 3) return 0;
    const double n = double(done.size() - first);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = first; i < done.size(); ++i) {
        const double x = double(i - first), y = double(done[i] - done[first]);
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);  // ns a write
    return slope > 0 ? double(kProbeWriteStates) * 1e9 / slope : 0;
}

void FtdiBitBangPort::setClock(const SerialSettings& settings, std::uint8_t idle) {
    ChipClock& c = clock_;
    const bool hs = c.chip.highSpeedClock;
    const double wanted = double(c.ticksPerBit) * settings.baud;
    const std::string device = device_->name();
    auto cannot = [&](double ticks) {
        return PortError(Kind::Settings, device + ": the chip's bit-bang clock cannot make " +
                                             std::to_string(settings.baud) + " baud closely enough (it would tick at " +
                                             std::to_string(std::lround(ticks)) + " Hz, not " +
                                             std::to_string(std::lround(wanted)) + ")");
    };
    // First the table's divisor, then the chip's own rate under it.
    c.tableTicksPerBaud = tableTicksPerBaud(hs);
    const FtdiBitBangRate guess = ftdiBitBangRate(wanted, hs);
    if (guess.ticksPerSecond <= 0) throw cannot(0);
    device_->setBaudrate(guess.libftdiBaudrate);
    c.measuredTicksPerSecond = measureStateRate(idle, probeSkipWrites(hs));
    if (!(c.measuredTicksPerSecond > 0))
        throw PortError(Kind::Io, device + ": the chip's clock could not be measured (its writes did not complete)");
    c.measuredTicksPerBaud = c.measuredTicksPerSecond / ftdiGeneratorRate(guess.libftdiBaudrate, hs);
    const FtdiBitBangRate rate = ftdiBitBangRate(wanted, hs, c.measuredTicksPerBaud);
    if (rate.ticksPerSecond <= 0) throw cannot(0);
    if (std::abs(rate.ticksPerSecond / wanted - 1) > kRateTolerance) throw cannot(rate.ticksPerSecond);
    if (rate.libftdiBaudrate != guess.libftdiBaudrate) device_->setBaudrate(rate.libftdiBaudrate);
    c.libftdiBaudrate = rate.libftdiBaudrate;
    c.ticksPerSecond = rate.ticksPerSecond;
    if (noted_ || std::abs(c.measuredTicksPerBaud / c.tableTicksPerBaud - 1) <= kNoteAbove) return;
    noted_ = true;
    const std::string note =
        device + ": the chip (" + (c.chip.model.empty() ? "FTDI" : c.chip.model) + ") puts out " +
        fixed(c.measuredTicksPerBaud, 2) + " states per baud of its rate generator, not the " +
        fixed(c.tableTicksPerBaud, 0) + " its table gives; its clock is set from what was measured (bit time " +
        fixed(1e6 * c.ticksPerBit / c.ticksPerSecond, 2) + " us at " + std::to_string(settings.baud) + " baud)";
    if (options_.warn)
        options_.warn(note);
    else
        std::fprintf(stderr, "%s\n", note.c_str());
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
    clock_ = {};
    clock_.ticksPerBit = options_.ticksPerBit > 0 ? options_.ticksPerBit : ticksPerBitFor(settings.baud);
    // The idle state is written before the chip says what it inverts: the
    // inverted pins' first state is put right with the measurement's.
    clock_.chip = device_->open(bitbang_pins::kOutputs, pinsFor(idle));
    const std::uint8_t inverted = clock_.chip.invertedPins & bitbang_pins::kOutputs;
    try {
        if (!clock_.chip.hasDtr)
            throw PortError(Kind::NotSerial, device_->name() + ": this chip (" + clock_.chip.model +
                                                 ") has no DTR pin, which frames each transfer to the panel; use an "
                                                 "adapter with an FT232R or FT231X");
        setClock(settings, static_cast<std::uint8_t>(pinsFor(idle) ^ inverted));
    } catch (const PortError&) {
        device_->close();
        throw;
    }
    device_->reproduces(settings);
    encoder_ = std::make_unique<BitBangEncoder>(settings, BitBangTiming{clock_.ticksPerBit}, idle, inverted);
    applyInFlightLimit();
}

void FtdiBitBangPort::close() {
    if (!encoder_) return;
    // What was not yet sent never reaches the pins, so the panel sees no half
    // transfer; the lines then drop, as a tty's do on hang-up.
    const std::vector<std::uint8_t> idle(static_cast<std::size_t>(encoder_->timing().ticksPerBit),
                                         encoder_->pins(LineLevels{}));
    encoder_.reset();
    try {
        device_->write(idle);
    } catch (const PortError&) {
        // The chip is gone: there is nothing to put back.
    }
    device_->close();
}

void FtdiBitBangPort::applyInFlightLimit() {
    const auto perFrame = static_cast<std::size_t>(encoder_->statesPerFrame());
    std::size_t frames = kInFlightFrames;
    if (queueFrames_ != SIZE_MAX) frames = std::min(frames, std::max<std::size_t>(queueFrames_, 1));
    device_->setInFlightLimit(frames * perFrame);
}

void FtdiBitBangPort::setOutputQueueLimit(std::size_t bytes) {
    queueFrames_ = bytes;
    if (encoder_) applyInFlightLimit();
}

std::size_t FtdiBitBangPort::chunkStates() const {
    return kInFlightFrames * static_cast<std::size_t>(encoder_->statesPerFrame());
}

void FtdiBitBangPort::send() {
    if (encoder_->empty()) return;
    device_->write(encoder_->states());
    encoder_->clear();
}

void FtdiBitBangPort::setRts(bool asserted) {
    checkOpen("setting RTS");
    encoder_->setLine(Wire::RTS, asserted);
    if (encoder_->states().size() >= chunkStates()) send();
}

void FtdiBitBangPort::setDtr(bool asserted) {
    checkOpen("setting DTR");
    encoder_->setLine(Wire::DTR, asserted);
    if (!asserted || encoder_->states().size() >= chunkStates()) send();
}

void FtdiBitBangPort::output(std::span<const std::uint8_t> bytes) {
    checkOpen("writing");
    for (std::uint8_t b : bytes) {
        encoder_->byte(b);
        if (encoder_->states().size() >= chunkStates()) send();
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
