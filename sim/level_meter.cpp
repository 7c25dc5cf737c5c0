#include "sim/level_meter.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {
// Enough for a strip of a few dozen frames of any byte.
constexpr std::size_t kEdgesKept = 256;
}  // namespace

LevelMeter::LevelMeter(int baud, int frameBits)
    : frameBits_(frameBits), baud_(baud), bitNs_(bitStart(1)), frameNs_(bitStart(frameBits)) {}

// Bit boundaries fall on the nearest nanosecond of the exact bit clock, so
// that rounding does not pile up over a frame.
Nanos LevelMeter::bitStart(int bit) const { return (static_cast<Nanos>(bit) * platform::kSecond + baud_ / 2) / baud_; }

int LevelMeter::roundBits(Nanos duration) const {
    return static_cast<int>(
        std::llround(static_cast<double>(duration) * baud_ / static_cast<double>(platform::kSecond)));
}

void LevelMeter::accumulateSpace(Nanos until) {
    if (!inFrame_ || level_) return;
    const Nanos from = std::max(lastEdge_, frameStart_);
    const Nanos to = std::min(until, frameStart_ + frameNs_);
    if (to > from) spaceNs_ += to - from;
}

void LevelMeter::sampleBits(Nanos until) {
    if (!inFrame_) return;
    // Up to eight bits after the start bit; the stop bit is not sampled.
    const int last = std::min(frameBits_ - 2, 8);
    for (; nextSample_ <= last; ++nextSample_) {
        const Nanos middle = frameStart_ + (bitStart(nextSample_) + bitStart(nextSample_ + 1)) / 2;
        if (middle >= until) break;
        if (nextSample_ >= 1 && level_) bits_ |= static_cast<std::uint8_t>(1u << (nextSample_ - 1));
    }
}

void LevelMeter::completeFrame() {
    const Nanos end = frameStart_ + frameNs_;
    accumulateSpace(end);
    sampleBits(end);
    inFrame_ = false;
    // A stop bit at space is a framing error (or a break); the next frame
    // then starts only with the next falling edge after the line returns.
    if (!level_) ++framingErrors_;
    previousEnd_ = end;
    const Frame frame{frameStart_, roundBits(spaceNs_), idleBefore_, bits_};
    ++frames_;
    idleBits_ += static_cast<std::uint64_t>(frame.idleBitsBefore);
    lastSpaceBits_ = frame.spaceBits;
    const int share = std::clamp(frame.spaceBits, 0, static_cast<int>(shareCounts_.size()) - 1);
    recentShares_.push_back(share);
    ++shareCounts_[static_cast<std::size_t>(share)];
    recentSum_ += share;
    if (recentShares_.size() > static_cast<std::size_t>(kMeanFrames)) {
        const int old = recentShares_.front();
        recentShares_.pop_front();
        --shareCounts_[static_cast<std::size_t>(old)];
        recentSum_ -= old;
    }
    lastBits_ = frame.bits;
    if (pending_ && frame.start >= pending_->since && frame.spaceBits == pending_->spaceBits) {
        lastLatency_ = frame.start - pending_->since;
        pending_.reset();
    }
    if (onFrame) onFrame(frame);
}

void LevelMeter::advanceTo(Nanos t) {
    if (inFrame_ && frameStart_ + frameNs_ <= t) completeFrame();
}

void LevelMeter::onLineEvent(const platform::LineEvent& e) {
    if (e.wire != platform::Wire::TXD || e.level == level_) return;
    // An edge exactly at the end of a frame already belongs to the next one.
    advanceTo(e.time);
    accumulateSpace(e.time);
    sampleBits(e.time);
    level_ = e.level;
    lastEdge_ = e.time;
    edges_.push_back({e.time, e.level});
    if (edges_.size() > kEdgesKept) edges_.pop_front();
    if (!inFrame_ && !e.level) {
        inFrame_ = true;
        frameStart_ = e.time;
        spaceNs_ = 0;
        nextSample_ = 0;
        bits_ = 0;
        idleBefore_ = previousEnd_ ? std::max(0, roundBits(e.time - *previousEnd_)) : 0;
    }
}

void LevelMeter::onLineClosed(Nanos t) {
    advanceTo(t);
    // Whatever waits between closing and reopening is not a gap between frames.
    inFrame_ = false;
    previousEnd_.reset();
    recentShares_.clear();
    shareCounts_.fill(0);
    recentSum_ = 0;
    level_ = true;
    lastEdge_ = t;
}

LevelMeter::Mean LevelMeter::mean() const {
    Mean m;
    m.frames = static_cast<int>(recentShares_.size());
    if (m.frames == 0) return m;
    m.spaceBits = static_cast<double>(recentSum_) / m.frames;
    // The two shares seen most, lower first.
    int first = -1, second = -1;
    for (int b = 0; b < static_cast<int>(shareCounts_.size()); ++b) {
        const int n = shareCounts_[static_cast<std::size_t>(b)];
        if (n == 0) continue;
        if (first < 0 || n > shareCounts_[static_cast<std::size_t>(first)]) {
            second = first;
            first = b;
        } else if (second < 0 || n > shareCounts_[static_cast<std::size_t>(second)]) {
            second = b;
        }
    }
    if (second < 0) second = first;
    m.lowerBits = std::min(first, second);
    m.upperBits = std::max(first, second);
    const int lower = shareCounts_[static_cast<std::size_t>(m.lowerBits)];
    const int upper = m.upperBits == m.lowerBits ? 0 : shareCounts_[static_cast<std::size_t>(m.upperBits)];
    m.upperShare = static_cast<double>(upper) / (lower + upper);
    return m;
}

void LevelMeter::expectChange(Nanos t, int spaceBits) {
    pending_ = Pending{t, spaceBits};
    lastLatency_.reset();
}

}  // namespace sim
