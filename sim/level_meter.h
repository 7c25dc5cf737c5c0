#pragma once
// A meter on TXD for a line that repeats one byte: it finds the character
// frames from the edges alone, as a UART receiver does (a falling edge on an
// idle line starts a frame of known length at a known baud rate), and
// measures the share of space-level bit times in every frame, the idle bit
// times between frames, and how long a requested change of share takes to
// reach the line. It never sees the bytes themselves.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "sim/simulated_line.h"

namespace sim {

using platform::Nanos;

class LevelMeter final : public sim::LineListener {
public:
    struct Frame {
        Nanos start;
        int spaceBits;       // bit times at space level, start bit included
        int idleBitsBefore;  // idle bit times since the previous frame (0 for the first)
        // The bits after the start bit, as a receiver samples them in the
        // middle of each bit time, first bit in bit 0 (8N1: the byte sent).
        std::uint8_t bits;
    };
    struct Edge {
        Nanos time;
        bool level;  // true = mark
    };

    explicit LevelMeter(int baud, int frameBits = 10);

    void onLineEvent(const platform::LineEvent& event) override;
    void onLineClosed(Nanos t) override;
    // Completes every frame whose last bit has ended by time t (the line
    // reports edges only, so a frame is known to be over only by the clock).
    void advanceTo(Nanos t);

    // Expects frames with `spaceBits` from time t on: the next frame of that
    // share starting at or after t gives the change latency.
    void expectChange(Nanos t, int spaceBits);
    // From the last expectChange() to the start of the first such frame.
    std::optional<Nanos> lastChangeLatency() const { return lastLatency_; }
    bool changePending() const { return pending_.has_value(); }

    // 0 before the first frame.
    int lastSpaceBits() const { return lastSpaceBits_; }
    // The sampled bits of the last complete frame (see Frame::bits).
    std::uint8_t lastBits() const { return lastBits_; }
    // When the last complete frame ended; none before the first or after a close.
    std::optional<Nanos> lastFrameEnd() const { return previousEnd_; }
    std::uint64_t frames() const { return frames_; }
    // Idle bit times between frames; the wait before the first frame and
    // after the last one do not count.
    std::uint64_t idleBitTimes() const { return idleBits_; }
    // The share over the latest frames, however the program mixes its
    // bytes: the mean, and the two shares most seen among them (a mix of two
    // neighbouring positions shows as the share of the upper one's frames).
    static constexpr int kMeanFrames = 1000;
    struct Mean {
        int frames = 0;                    // up to kMeanFrames
        double spaceBits = 0;              // mean space bit times per frame
        int lowerBits = 0, upperBits = 0;  // equal when one share alone was seen
        double upperShare = 0;             // of the frames of the two, those of the upper
    };
    Mean mean() const;

    // Frames whose stop bit was not at mark.
    std::uint64_t framingErrors() const { return framingErrors_; }

    Nanos bitTime() const { return bitNs_; }
    Nanos frameTime() const { return frameNs_; }
    int frameBits() const { return frameBits_; }
    // The latest TXD edges, oldest first, for a waveform strip; TXD's level
    // after the last of them.
    const std::deque<Edge>& recentEdges() const { return edges_; }
    bool level() const { return level_; }

    std::function<void(const Frame&)> onFrame;

private:
    void completeFrame();
    void accumulateSpace(Nanos until);
    void sampleBits(Nanos until);
    Nanos bitStart(int bit) const;
    int roundBits(Nanos duration) const;

    int frameBits_;
    int baud_;
    Nanos bitNs_;
    Nanos frameNs_;

    bool level_ = true;
    Nanos lastEdge_ = 0;
    bool inFrame_ = false;
    Nanos frameStart_ = 0;
    Nanos spaceNs_ = 0;
    int idleBefore_ = 0;
    int nextSample_ = 0;
    std::uint8_t bits_ = 0;
    std::optional<Nanos> previousEnd_;

    int lastSpaceBits_ = 0;
    std::uint8_t lastBits_ = 0;
    std::uint64_t frames_ = 0, idleBits_ = 0, framingErrors_ = 0;

    struct Pending {
        Nanos since;
        int spaceBits;
    };
    std::optional<Pending> pending_;
    std::optional<Nanos> lastLatency_;

    std::deque<Edge> edges_;
    std::deque<int> recentShares_;
    std::array<int, 16> shareCounts_{};
    long long recentSum_ = 0;
};

}  // namespace sim
