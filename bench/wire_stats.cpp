// Reads a trace of the simulated line (--trace FILE.vcd) and tells how well
// the program kept the wire's time: the simulated devices are fed the traced
// levels again, so the figures are what the hardware would have seen.
//
//   wire_stats panel FILE.vcd [--skip S] [--tail S]
//     full passes per second against the wire limit, bad transfers, and the
//     time between two releases of DTR (one transfer each): median, 99.9th
//     percentile, longest, and how many exceed 2.5 ms and 5 ms.
//   wire_stats levels FILE.vcd [--skip S] [--tail S]
//     frames, idle bit times between frames, the gaps and the longest one.
//
// Only the stretch from --skip seconds after the first transfer (or frame)
// to --tail seconds before the end of the trace is counted: start-up and
// closing are not what is measured.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/serial/wire.h"
#include "sim/level_meter.h"
#include "sim/panel_device.h"

namespace {

using platform::kSecond;
using platform::LineEvent;
using platform::Nanos;
using platform::Wire;

struct Trace {
    std::vector<LineEvent> events;
    Nanos end = 0;
};

Trace readVcd(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "wire_stats: cannot read %s\n", path);
        std::exit(1);
    }
    Trace t;
    std::string line;
    Nanos now = 0;
    bool body = false;
    while (std::getline(in, line)) {
        if (!body) {
            body = line.find("$enddefinitions") != std::string::npos;
            continue;
        }
        if (line.empty() || line[0] == '$') continue;
        if (line[0] == '#') {
            now = std::strtoll(line.c_str() + 1, nullptr, 10);
            t.end = std::max(t.end, now);
            continue;
        }
        if (line.size() < 2 || (line[0] != '0' && line[0] != '1')) continue;
        const bool level = line[0] == '1';
        switch (line[1]) {
            case '!': t.events.push_back({now, Wire::TXD, level}); break;
            case '"': t.events.push_back({now, Wire::RTS, level}); break;
            case '#': t.events.push_back({now, Wire::DTR, level}); break;
            default: break;
        }
    }
    return t;
}

double percentile(std::vector<Nanos> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * double(v.size() - 1));
    return double(v[i]);
}

int panelStats(const Trace& t, double skip, double tail) {
    // The first release of DTR that latched something starts the clock.
    Nanos first = -1;
    {
        sim::PanelDevice probe;
        probe.onLatch = [&](const sim::PanelDevice::Latch& l) {
            if (first < 0) first = l.time;
        };
        for (const LineEvent& e : t.events) {
            probe.onLineEvent(e);
            if (first >= 0) break;
        }
    }
    if (first < 0) {
        std::printf("no transfer in the trace\n");
        return 1;
    }
    const Nanos from = first + Nanos(skip * double(kSecond));
    const Nanos to = t.end - Nanos(tail * double(kSecond));
    if (to <= from) {
        std::printf("the trace is too short for --skip %.1f --tail %.1f\n", skip, tail);
        return 1;
    }
    sim::PanelDevice device;
    std::uint64_t passesAtFrom = 0, transfersAtFrom = 0, badAtFrom = 0;
    bool started = false;
    std::vector<Nanos> gaps;
    Nanos lastRelease = -1;
    bool dtr = false;
    // Where the wire idled: between the bytes of a transfer, and from the
    // last byte of one transfer to the first of the next.
    const Nanos frameNs = 10 * kSecond / 115200;
    Nanos frameEnd = -1, idleInside = 0, idleBetween = 0;
    bool releasedSinceByte = false;
    for (const LineEvent& e : t.events) {
        if (!started && e.time >= from) {
            started = true;
            passesAtFrom = device.passes();
            transfersAtFrom = device.transfers();
            badAtFrom = device.badTransfers();
        }
        if (e.time > to) break;
        device.onLineEvent(e);
        if (e.wire == Wire::TXD && !e.level && e.time >= frameEnd) {  // a start bit
            if (frameEnd >= 0 && e.time >= from) (releasedSinceByte ? idleBetween : idleInside) += e.time - frameEnd;
            frameEnd = e.time + frameNs;
            releasedSinceByte = false;
        }
        if (e.wire == Wire::DTR && !e.level) releasedSinceByte = true;
        if (e.wire == Wire::DTR && e.level != dtr) {
            dtr = e.level;
            if (!dtr) {
                if (lastRelease >= 0 && e.time >= from) gaps.push_back(e.time - lastRelease);
                lastRelease = e.time;
            }
        }
    }
    const double seconds = double(to - from) / double(kSecond);
    // 14 frames of 10 bits a transfer, seven transfers a pass, at 115200 baud.
    const double limit = 115200.0 / (10.0 * 14.0 * 7.0);
    const double passes = double(device.passes() - passesAtFrom) / seconds;
    const auto over = [&](Nanos limitNs) {
        return std::count_if(gaps.begin(), gaps.end(), [&](Nanos g) { return g > limitNs; });
    };
    const Nanos longest = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
    std::printf(
        "seconds %.2f passes_per_s %.2f pct_of_wire_limit %.2f transfers %llu bad_transfers %llu "
        "dtr_release_gap_ms median %.3f p999 %.3f max %.3f over_2.5ms %ld over_5ms %ld "
        "idle_us_per_transfer inside %.2f between %.2f\n",
        seconds, passes, 100.0 * passes / limit, static_cast<unsigned long long>(device.transfers() - transfersAtFrom),
        static_cast<unsigned long long>(device.badTransfers() - badAtFrom), percentile(gaps, 0.5) / 1e6,
        percentile(gaps, 0.999) / 1e6, double(longest) / 1e6, static_cast<long>(over(2'500'000)),
        static_cast<long>(over(5'000'000)),
        double(idleInside) / 1e3 / double(std::max<std::uint64_t>(1, device.transfers() - transfersAtFrom)),
        double(idleBetween) / 1e3 / double(std::max<std::uint64_t>(1, device.transfers() - transfersAtFrom)));
    return 0;
}

int levelStats(const Trace& t, double skip, double tail) {
    Nanos first = -1;
    for (const LineEvent& e : t.events)
        if (e.wire == Wire::TXD && !e.level) {
            first = e.time;
            break;
        }
    if (first < 0) {
        std::printf("no frame in the trace\n");
        return 1;
    }
    const Nanos from = first + Nanos(skip * double(kSecond));
    const Nanos to = t.end - Nanos(tail * double(kSecond));
    if (to <= from) {
        std::printf("the trace is too short for --skip %.1f --tail %.1f\n", skip, tail);
        return 1;
    }
    sim::LevelMeter meter(9600);
    std::uint64_t frames = 0, idle = 0, gaps = 0;
    int longest = 0;
    meter.onFrame = [&](const sim::LevelMeter::Frame& f) {
        if (f.start < from || f.start > to) return;
        ++frames;
        idle += static_cast<std::uint64_t>(f.idleBitsBefore);
        if (f.idleBitsBefore > 0) ++gaps;
        longest = std::max(longest, f.idleBitsBefore);
    };
    for (const LineEvent& e : t.events) {
        if (e.time > to + kSecond / 100) break;
        meter.onLineEvent(e);
    }
    meter.advanceTo(to + kSecond / 100);
    const double seconds = double(to - from) / double(kSecond);
    std::printf("seconds %.2f frames %llu frames_per_s %.1f idle_bit_times %llu gaps %llu longest_gap_ms %.2f\n",
                seconds, static_cast<unsigned long long>(frames), double(frames) / seconds,
                static_cast<unsigned long long>(idle), static_cast<unsigned long long>(gaps),
                double(longest) * 1000.0 / 9600.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "panel") != 0 && std::strcmp(argv[1], "levels") != 0)) {
        std::fprintf(stderr, "usage: wire_stats panel|levels FILE.vcd [--skip SECONDS] [--tail SECONDS]\n");
        return 2;
    }
    double skip = 1.0, tail = 0.5;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--skip") == 0)
            skip = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--tail") == 0)
            tail = std::atof(argv[i + 1]);
    }
    const Trace trace = readVcd(argv[2]);
    return std::strcmp(argv[1], "panel") == 0 ? panelStats(trace, skip, tail) : levelStats(trace, skip, tail);
}
