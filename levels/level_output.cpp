#include "levels/level_output.h"

#include "levels/level_table.h"
#include "platform/loop/receive_drain.h"

namespace levels {

void LevelOutput::open() {
    port_.open(kSettings);
    port_.setOutputQueueLimit(queueBytes_);
}

void LevelOutput::close() {
    running_ = false;
    port_.close();
}

void LevelOutput::select(int position) { selectLevel(Level::ofPosition(position)); }

void LevelOutput::selectLevel(Level level) {
    shaper_.setLevel(level);
    // The byte the new level starts from: a position's own, a mix's lower one.
    this->level = LevelTable::byteFor(level.lowerPosition());
    if (port_.isOpen()) running_ = true;
}

void LevelOutput::step() {
    if (!running_) return;
    try {
        // Waits while the queue is full: that is what paces the loop at the
        // baud rate without sleeping in the loop itself.
        level = shaper_.next();
        port_.output(static_cast<std::uint8_t>(level));
        platform::drainReceived(port_, pump_, receiveScratch_);
    } catch (const platform::PortError&) {
        running_ = false;
        throw;
    }
}

}  // namespace levels
