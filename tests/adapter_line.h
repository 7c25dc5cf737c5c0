#pragma once
// The tty port on a model of a serial adapter, on a virtual clock: the port
// makes its calls on the model as it would on the driver, and the simulated
// line behind the model stands for the adapter's chip, where the devices
// hang. A panel on it counts what it latched against what was sent.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "panel/panel_link.h"
#include "platform/loop/virtual_event_pump.h"
#include "platform/serial/tty_port.h"
#include "sim/adapters.h"
#include "sim/panel_device.h"

namespace testing_support {

// A spy between the port and the device: passes every call on and counts it.
class CountingDevice final : public platform::SerialDevice {
public:
    struct Calls {
        int modemLines = 0, writes = 0, drains = 0, queueCounts = 0, lineStatus = 0;
    };
    explicit CountingDevice(std::unique_ptr<platform::SerialDevice> inner) : inner_(std::move(inner)) {}

    std::string name() const override { return inner_->name(); }
    void open(const platform::SerialSettings& s, const std::string& text) override { inner_->open(s, text); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    platform::TtyDriver driver() const override { return inner_->driver(); }
    void setModemLine(platform::ModemLine line, bool asserted) override {
        ++calls.modemLines;
        inner_->setModemLine(line, asserted);
    }
    void write(std::span<const std::uint8_t> bytes) override {
        ++calls.writes;
        inner_->write(bytes);
    }
    void drain() override {
        ++calls.drains;
        inner_->drain();
    }
    std::optional<std::size_t> queuedForOutput() override {
        ++calls.queueCounts;
        return inner_->queuedForOutput();
    }
    std::optional<bool> transmitterEmpty() override {
        ++calls.lineStatus;
        return inner_->transmitterEmpty();
    }
    std::string read(std::size_t most) override { return inner_->read(most); }
    std::size_t readable() override { return inner_->readable(); }

    Calls calls;

private:
    std::unique_ptr<platform::SerialDevice> inner_;
};

struct AdapterLine {
    explicit AdapterLine(std::string_view adapter, platform::LineOrdering ordering = platform::LineOrdering::ByDriver)
        : model(sim::makeAdapterModel(adapter, pump.clock()).release()), port(spied(), options(ordering)) {}

    platform::TtyPortOptions options(platform::LineOrdering ordering) {
        platform::TtyPortOptions o;
        o.ordering = ordering;
        o.clock = &pump.clock();
        o.warn = [this](const std::string& w) { warnings.push_back(w); };
        return o;
    }
    platform::Nanos now() { return pump.clock().now(); }

    // The devices on the line may go first: the port's close reaches none of them.
    ~AdapterLine() { model->line().detachAll(); }
    const CountingDevice::Calls& calls() const { return spy->calls; }

    platform::VirtualEventPump pump;
    sim::AdapterModel* model;  // owned by the spy, which the port owns
    CountingDevice* spy = nullptr;
    std::vector<std::string> warnings;
    platform::TtyPort port;

private:
    std::unique_ptr<platform::SerialDevice> spied() {
        auto s = std::make_unique<CountingDevice>(std::unique_ptr<platform::SerialDevice>(model));
        spy = s.get();
        return s;
    }
};

// The panel on an adapter's line, with the sent columns checked against the latched ones.
struct PanelOnAdapter {
    explicit PanelOnAdapter(std::string_view adapter,
                            platform::LineOrdering ordering = platform::LineOrdering::ByDriver)
        : line(adapter, ordering), link(line.port, line.pump) {
        line.model->line().attach(&device);
        device.onLatch = [this](const sim::PanelDevice::Latch& l) {
            if (l.column != sending || l.rows != sentRows[l.column]) ++wrongLatches;
        };
        link.open();
    }

    // One column of a test picture whose columns all differ.
    void sendColumn(int column, std::uint8_t rows) {
        sentRows[column] = rows;
        sending = column;
        link.frame.columnIndex = static_cast<std::int16_t>(column);
        for (int r = 0; r < 7; ++r) link.frame.rowFlags[r] = (rows >> r) & 1;
        link.CommOut();
        ++sent;
    }
    void sendPasses(int passes) {
        static constexpr std::uint8_t kPicture[7] = {0x7F, 0x41, 0x22, 0x14, 0x08, 0x55, 0x2A};
        for (int p = 0; p < passes; ++p)
            for (int c = 0; c < 7; ++c) sendColumn(c, static_cast<std::uint8_t>(kPicture[c] ^ (p & 1 ? 0x7F : 0)));
        line.model->line().poll();
    }
    // Transfers not latched exactly as sent: malformed, lost, or with wrong bits.
    std::uint64_t badTransfers() const { return sent - (device.transfers() - wrongLatches); }

    AdapterLine line;
    sim::PanelDevice device;
    panel::PanelLink link;
    std::uint8_t sentRows[7] = {};
    int sending = -1;
    std::uint64_t sent = 0, wrongLatches = 0;
};

}  // namespace testing_support
