#pragma once
// Tapstep's end of the serial port: open at 9600 8N1, and the output loop
// that repeats the byte `level` for as long as the program runs, taking the
// window's commands in the drain after every byte. Nothing else writes to the
// port; RTS and DTR are never touched.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "levels/level_shaper.h"
#include "platform/loop/event_pump.h"
#include "platform/serial/serial_port.h"

namespace levels {

class LevelOutput {
public:
    static constexpr const char* kSettings = "9600,N,8,1";
    // Bytes allowed to wait ahead of the UART's FIFO. A new position then
    // reaches the line within the FIFO and two frames; with a deep queue the
    // old byte would go on for the whole queue (512 bytes: over half a second).
    static constexpr std::size_t kOutputQueueBytes = 1;

    LevelOutput(platform::SerialPort& port, platform::EventPump& pump, std::size_t queueBytes = kOutputQueueBytes)
        : port_(port), pump_(pump), queueBytes_(queueBytes) {}

    // Opens the port; nothing is sent. Throws PortError.
    void open();
    // Lets go of the port; a byte under way ends its drain and no other follows.
    void close();

    // The option handler's part: the byte of position k goes out from the
    // next byte on; the first selection starts the loop. (After a lost port
    // the window selects nothing more: the loop stays stopped.)
    void select(int position);
    // A level between the positions (or on one): the shaper's mix of the two
    // neighbouring bytes from the next byte on; starts the loop as select() does.
    void selectLevel(Level level);
    Level selectedLevel() const { return shaper_.level(); }
    bool running() const { return running_; }
    void stop() { running_ = false; }
    // The loop has a step to take: a byte to send, or a lost device to tell.
    bool busy() const { return running_ || lost_.has_value(); }

    // One pass of the loop: the next byte of the level (kept in `level`),
    // then the drain, in which the window's commands are taken. Throws
    // PortError, with the loop stopped (also the loss found while nothing
    // was being sent).
    void step();

    // While nothing is sent (before the first position), the port is looked
    // at this often, so that a device unplugged then is told at once, not at
    // the first click.
    static constexpr int kWatchMs = 100;

    // The byte being sent.
    std::int16_t level = 0;

private:
    platform::SerialPort& port_;
    platform::EventPump& pump_;
    std::size_t queueBytes_;
    bool running_ = false;
    LevelShaper shaper_;
    void watch();
    std::unique_ptr<platform::Timer> watch_;  // the line's side
    std::optional<platform::PortError> lost_;
    // Received bytes are read and thrown away; their content never matters.
    std::string receiveScratch_;
};

}  // namespace levels
