#pragma once
// The serial port as an FTDI chip in bit-bang mode gives it (--port ftdi,
// --port sim:adapter=ft232r-bitbang): line changes and bytes become pin
// states (BitBangEncoder) that the chip puts out at its own clock, in order.
// The ordering guarantee of every port holds by construction: a line change
// is a state after the states of every byte written before it.
//
// When states travel: a transfer framed by DTR goes to the chip whole, in
// one USB write, when DTR is released (the panel latches on that release, so
// it must not wait for anything after it). Outside a framed transfer what was
// written goes when the program next reads, which it does after each write
// (the receive drain). A long run without either goes in chunks. The writes
// return while the chip still works through earlier ones, so the program
// runs a little ahead of the pins and the chip's clock paces it.
//
// There is no receive line in bit-bang mode (RXD is an input pin): input()
// is always empty. Line changes made before the first write (at open) reach
// the pins with it.
//
// The chip's clock is measured at open, never taken on trust: the chip's
// tables say one thing and chips have been measured doing another (a quarter
// of it on the FT232R). With the pins idle, the port times a burst of idle
// states by the writes' completions once the chip's buffer is full, which
// come at the rate the chip really puts states out; from that rate it picks
// the divisor that puts the bit time within 1 % of the one wanted, and says
// once (warn) when the chip's factor differs from its table's.

#include <functional>
#include <memory>

#include "platform/ftdi/bitbang_device.h"
#include "platform/ftdi/bitbang_encoder.h"
#include "platform/serial/serial_port.h"

namespace platform {

class FtdiBitBangPort final : public SerialPort {
public:
    // Frames on their way to the chip, ahead of the pins: about three panel
    // columns, a few milliseconds, enough to ride out a late wake-up or a
    // slow event pass without the line going idle.
    static constexpr std::size_t kInFlightFrames = 51;
    // States a second the encoder may ask of a full-speed USB link (which
    // carries about a megabyte a second at best): more ticks a bit at lower
    // rates, never fewer than four.
    static constexpr double kStatesPerSecond = 600'000;
    static constexpr int kMinTicksPerBit = 4;
    static constexpr int kMaxTicksPerBit = 64;
    // The highest bit rate: four ticks a bit must stay well inside what a
    // full-speed USB link carries.
    static constexpr int kMaxBaud = 250000;
    // The bit time is met to this share once the clock is measured.
    static constexpr double kRateTolerance = 0.01;
    // The measurement: writes of this many idle states, the first few (the
    // chip's buffer, 256 states on the base chips and up to 4 KiB on the H
    // chips, and two more) left out, timed over this long.
    static constexpr std::size_t kProbeWriteStates = 512;
    static constexpr Nanos kProbeSpan = 100 * kMillisecond;
    static std::size_t probeSkipWrites(bool highSpeedClock) {
        return (highSpeedClock ? 4096 : 256) / kProbeWriteStates + 2;
    }

    struct Options {
        // Ticks a bit; 0: picked by the baud rate (ticksPerBitFor).
        int ticksPerBit = 0;
        // Where the note on a chip whose clock differs from its table goes; none: stderr.
        std::function<void(const std::string&)> warn;
    };

    explicit FtdiBitBangPort(std::unique_ptr<BitBangDevice> device);
    FtdiBitBangPort(std::unique_ptr<BitBangDevice> device, Options options);
    ~FtdiBitBangPort() override;
    FtdiBitBangPort(const FtdiBitBangPort&) = delete;
    FtdiBitBangPort& operator=(const FtdiBitBangPort&) = delete;

    void open(const std::string& settings) override;
    void close() override;
    bool isOpen() const override { return encoder_ != nullptr; }
    void setRts(bool asserted) override;
    void setDtr(bool asserted) override;
    using SerialPort::output;
    void output(std::span<const std::uint8_t> bytes) override;
    // In frames: a byte written reaches the pins after at most this many
    // frames ahead of it on their way and the chip's own buffer.
    void setOutputQueueLimit(std::size_t bytes) override;
    std::string input() override;
    std::size_t inBufferCount() override;
    std::string deviceName() const override { return device_->name(); }

    // Ticks a bit at `baud` when none are given.
    static int ticksPerBitFor(int baud);

    // What open measured and set, for the port check and the tests.
    struct ChipClock {
        BitBangChip chip;
        double tableTicksPerBaud = 0;     // what the chip's table says
        double measuredTicksPerBaud = 0;  // what the burst showed
        double measuredTicksPerSecond = 0;
        double ticksPerSecond = 0;  // the tick the chip was set to, by the measurement
        int ticksPerBit = 0;
        int libftdiBaudrate = 0;
    };
    const ChipClock& chipClock() const { return clock_; }
    // The tick rate the chip was set to at open.
    double ticksPerSecond() const { return clock_.ticksPerSecond; }
    BitBangDevice& device() { return *device_; }

private:
    void checkOpen(const char* what) const;
    void send();
    void applyInFlightLimit();
    // Encoded states beyond this go to the chip at once.
    std::size_t chunkStates() const;
    void setClock(const SerialSettings& settings, std::uint8_t idle);
    double measureStateRate(std::uint8_t idle, std::size_t skip);

    std::unique_ptr<BitBangDevice> device_;
    Options options_;
    std::unique_ptr<BitBangEncoder> encoder_;  // set while open
    ChipClock clock_;
    bool noted_ = false;                  // the note on the chip's clock is given once
    std::size_t queueFrames_ = SIZE_MAX;  // none set: the default in-flight limit
};

}  // namespace platform
