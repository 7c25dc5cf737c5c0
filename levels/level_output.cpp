#include "levels/level_output.h"

#include "levels/level_table.h"

namespace levels {
namespace {
// Past this much, received bytes are dropped at once so that a flood on the
// receive line cannot grow memory.
constexpr std::size_t kScratchLimit = 4096;
}  // namespace

void LevelOutput::open() {
    port_.open(kSettings);
    port_.setOutputQueueLimit(queueBytes_);
}

void LevelOutput::close() {
    running_ = false;
    port_.close();
}

void LevelOutput::select(int position) {
    level = LevelTable::byteFor(position);
    if (!failed_ && port_.isOpen()) running_ = true;
}

void LevelOutput::step() {
    if (!running_) return;
    try {
        // Waits while the queue is full: that is what paces the loop at the
        // baud rate without sleeping in the loop itself.
        port_.output(static_cast<std::uint8_t>(level));
        do {
            pump_.processEvents();
            if (!port_.isOpen() || !running_) return;  // the window closed: nothing further
            receiveScratch_ += port_.input();
            if (receiveScratch_.size() > kScratchLimit) receiveScratch_.clear();
        } while (port_.inBufferCount() != 0);
        receiveScratch_.clear();
    } catch (const platform::PortError&) {
        running_ = false;
        failed_ = true;
        throw;
    }
}

}  // namespace levels
