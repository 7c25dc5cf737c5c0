#include "levels/level_output.h"

#include "levels/level_table.h"
#include "platform/loop/receive_drain.h"

namespace levels {

void LevelOutput::open() {
    port_.open(kSettings);
    port_.setOutputQueueLimit(queueBytes_);
    watch_ = pump_.createTimer([this] { watch(); });
    watch_->setInterval(kWatchMs);
    watch_->start();
}

void LevelOutput::close() {
    running_ = false;
    if (watch_) watch_->stop();
    port_.close();
}

void LevelOutput::watch() {
    if (running_ || !port_.isOpen()) return;
    try {
        // What arrived meanwhile goes too; its content never matters.
        if (port_.inBufferCount() != 0) receiveScratch_ = port_.input();
        receiveScratch_.clear();
    } catch (const platform::PortError& e) {
        // Thrown from the next step, where the loop reports a lost port.
        lost_ = e;
        watch_->stop();
    }
}

void LevelOutput::select(int position) { selectLevel(Level::ofPosition(position)); }

void LevelOutput::selectLevel(Level level) {
    shaper_.setLevel(level);
    // The byte the new level starts from: a position's own, a mix's lower one.
    this->level = LevelTable::byteFor(level.lowerPosition());
    if (port_.isOpen()) running_ = true;
}

void LevelOutput::step() {
    if (lost_) {
        const platform::PortError e = *lost_;
        lost_.reset();
        throw e;
    }
    if (!running_) return;
    try {
        // Waits while the queue is full: that is what paces the loop at the
        // baud rate without sleeping in the loop itself.
        level = shaper_.next();
        port_.output(static_cast<std::uint8_t>(level));
        platform::drainReceived(port_, pump_, receiveScratch_);
    } catch (const platform::PortError&) {
        // Told once: the watch would only find the loss again.
        running_ = false;
        if (watch_) watch_->stop();
        throw;
    }
}

}  // namespace levels
