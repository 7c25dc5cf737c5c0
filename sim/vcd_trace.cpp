#include "sim/vcd_trace.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace sim {
namespace {

char code(platform::Wire w) {
    switch (w) {
        case platform::Wire::TXD: return '!';
        case platform::Wire::RTS: return '"';
        case platform::Wire::DTR: return '#';
    }
    return '?';
}

}  // namespace

VcdTrace::VcdTrace(const std::string& path, const platform::LineLevels& initial) : path_(path) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) throw std::runtime_error("cannot write the trace " + path + ": " + std::strerror(errno));
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    std::fprintf(file_,
                 "$timescale 1 ns $end\n"
                 "$scope module serial $end\n"
                 "$var wire 1 ! TXD $end\n"
                 "$var wire 1 \" RTS $end\n"
                 "$var wire 1 # DTR $end\n"
                 "$upscope $end\n"
                 "$enddefinitions $end\n"
                 "#0\n$dumpvars\n%d!\n%d\"\n%d#\n$end\n",
                 initial.txd, initial.rts, initial.dtr);
    // The header is on disk at once: a viewer opened early sees the wires.
    std::fflush(file_);
}

VcdTrace::~VcdTrace() {
    try {
        finish();
    } catch (...) {
    }
}

void VcdTrace::onLineEvent(const platform::LineEvent& e) {
    if (!file_) return;
    // Written on the program's line thread, some forty events a column: the
    // digits by hand into the stream's buffer, not through a format.
    char line[32];
    char* at = line;
    if (e.time != lastTime_) {
        *at++ = '#';
        at = std::to_chars(at, line + sizeof line, static_cast<long long>(e.time)).ptr;
        *at++ = '\n';
        lastTime_ = e.time;
    }
    *at++ = e.level ? '1' : '0';
    *at++ = code(e.wire);
    *at++ = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(at - line), file_);
}

void VcdTrace::onLineClosed(platform::Nanos t) {
    // The line idles after the close; a millisecond of it in the dump lets
    // viewers and decoders finish the last frame (a UART decoder samples the
    // stop bit in its middle, past the last level change).
    const platform::Nanos end = t + platform::kMillisecond;
    if (file_ && end > lastTime_) {
        std::fprintf(file_, "#%lld\n", static_cast<long long>(end));
        lastTime_ = end;
    }
}

void VcdTrace::finish() {
    if (!file_) return;
    std::FILE* f = file_;
    file_ = nullptr;
    bool failed = std::ferror(f) != 0;
    failed |= std::fclose(f) != 0;
    if (failed) throw std::runtime_error("writing the trace " + path_ + " failed: " + std::strerror(errno));
}

}  // namespace sim
