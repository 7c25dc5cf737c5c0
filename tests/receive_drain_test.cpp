// The drain after a transfer (a byte) against a receive line that never
// runs dry: where bytes come at most at the line's rate, the drain goes on
// while they keep coming (the transfer is held, as the panel expects);
// where they can come faster than any line (a pty's far end), it stops
// after a few kilobytes so that the output goes on.

#include "platform/loop/receive_drain.h"

#include <gtest/gtest.h>

#include "platform/loop/virtual_event_pump.h"

namespace {

// Every read finds `chunk` bytes, and more waiting, until `total` are out.
class EndlessInput final : public platform::SerialPort {
public:
    EndlessInput(bool atLineRate, std::size_t total) : atLineRate_(atLineRate), left_(total) {}
    void open(const std::string&) override {}
    void close() override {}
    bool isOpen() const override { return true; }
    void setRts(bool) override {}
    void setDtr(bool) override {}
    void output(std::span<const std::uint8_t>) override {}
    std::string input() override {
        const std::size_t n = std::min<std::size_t>(kChunk, left_);
        left_ -= n;
        read_ += n;
        return std::string(n, 'U');
    }
    std::size_t inBufferCount() override { return std::min<std::size_t>(kChunk, left_); }
    bool receivesAtLineRate() const override { return atLineRate_; }
    std::string deviceName() const override { return "endless"; }

    static constexpr std::size_t kChunk = 1000;
    std::size_t read_ = 0;

private:
    bool atLineRate_;
    std::size_t left_;
};

}  // namespace

TEST(ReceiveDrain, HoldsWhileBytesKeepComingOnlyWhereALineBringsThem) {
    struct Case {
        const char* name;
        bool atLineRate;
        std::size_t mostRead;  // by one drain, of a million waiting
    } cases[] = {
        {"a line (UART, adapter, the simulated line): until the buffer is found empty", true, 1'000'000},
        {"a pty: a few kilobytes, the rest at the next drain", false, 4096 + EndlessInput::kChunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndlessInput port(c.atLineRate, 1'000'000);
        platform::VirtualEventPump pump;
        std::string scratch;
        EXPECT_TRUE(platform::drainReceived(port, pump, scratch));
        EXPECT_LE(port.read_, c.mostRead);
        EXPECT_GE(port.read_, std::min<std::size_t>(c.mostRead, 4096));
        EXPECT_TRUE(scratch.empty());
    }
}
