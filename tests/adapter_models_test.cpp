// The tty port on models of the serial adapters users have: the models
// answer as their drivers do, the port's ordering keeps every panel transfer
// intact where the driver allows it, and Tapstep's output is paced by wire
// time where nothing counts the bytes still ahead of the line.

#include <gtest/gtest.h>

#include <string>

#include "adapter_line.h"
#include "levels/level_output.h"
#include "levels/level_table.h"
#include "sim/level_meter.h"
#include "sim/uart16550_model.h"

using platform::kMillisecond;
using platform::kSecond;
using platform::LineChangeWait;
using platform::LineOrdering;
using platform::Nanos;
using testing_support::AdapterLine;
using testing_support::PanelOnAdapter;

namespace {

constexpr Nanos kFrame9600 = 1'041'667;

}  // namespace

TEST(AdapterModels, EveryNameTheCommandLineTakesBuildsAModelTheTableKnows) {
    for (std::string_view name : sim::kAdapterNames) {
        SCOPED_TRACE(name);
        platform::VirtualClock clock;
        auto model = sim::makeAdapterModel(name, clock);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->name(), "sim:adapter=" + std::string(name));
        EXPECT_NE(platform::driverWay(model->driver()).kind, platform::PortKind::Unknown);
    }
    platform::VirtualClock clock;
    EXPECT_EQ(sim::makeAdapterModel("pl2303", clock), nullptr);
}

// Right after 300 bytes at 9600 baud, what each driver says about them.
TEST(AdapterModels, AnswerTcdrainTiocoutqAndTiocsergetlsrAsTheirDriversDo) {
    struct Case {
        const char* adapter;
        std::optional<bool> lineStatusRightAfterWriting;  // none: TIOCSERGETLSR not answered
        // Bytes still to go once TIOCOUTQ says 0: the FIFO and the shift register.
        std::size_t leftAtLeast, leftAtMost;
        bool drainReachesTheLine;
    };
    const Case cases[] = {
        {"16550", false, 16, sim::Uart16550Model::kFifoBytes + 1, true},
        {"ftdi", true, 255, 256 + 1, true},        // the status of the last report: stale
        {"cp210x", std::nullopt, 290, 300, true},  // all 300 fit its FIFO: gone as soon as they are taken
        {"ch341", std::nullopt, 31, 32 + 1, false},
        {"cdc-acm", std::nullopt, 127, 128 + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapter);
        platform::VirtualClock clock;
        auto model = sim::makeAdapterModel(c.adapter, clock);
        model->open(platform::parseSerialSettings("9600,N,8,1"), "9600,N,8,1");
        clock.waitUntil(50 * kMillisecond);  // a status report or two while idle
        const std::vector<std::uint8_t> bytes(300, 0x55);
        model->write(bytes);
        EXPECT_EQ(model->transmitterEmpty(), c.lineStatusRightAfterWriting);
        if (std::string_view(c.adapter) == "cdc-acm") {
            EXPECT_EQ(model->queuedForOutput(), 1280u) << "one busy URB of 300 bytes, counted full";
            model->write(std::vector<std::uint8_t>(1, 0x55));
            EXPECT_EQ(model->queuedForOutput(), 2560u) << "a byte of its own, in an URB counted full";
        }

        while (model->queuedForOutput().value_or(0) > 0) clock.waitUntil(clock.now() + 100'000);
        const Nanos left = model->line().transmitterEmptyAt() - clock.now();
        EXPECT_GT(left, Nanos(c.leftAtLeast - 1) * kFrame9600) << "TIOCOUTQ counted the chip's FIFO";
        EXPECT_LE(left, Nanos(c.leftAtMost) * kFrame9600);

        model->drain();
        EXPECT_EQ(model->line().transmitterEmptyAt() <= clock.now(), c.drainReachesTheLine);
        model->line().poll();
    }
}

TEST(AdapterModels, AModemLineRequestTakesEffectAtOnceWhateverIsStillInTheChip) {
    for (const char* adapter : {"ftdi", "cp210x", "ch341", "cdc-acm"}) {
        SCOPED_TRACE(adapter);
        platform::VirtualClock clock;
        auto model = sim::makeAdapterModel(adapter, clock);
        model->open(platform::parseSerialSettings("9600,N,8,1"), "9600,N,8,1");
        model->write(std::vector<std::uint8_t>(20, 0xFF));
        model->setModemLine(platform::ModemLine::Rts, true);
        EXPECT_TRUE(model->line().levels().rts);
        EXPECT_GT(model->line().transmitterEmptyAt(), clock.now() + 10 * kFrame9600)
            << "the change waited for the bytes: the model does the port's work";
        EXPECT_LE(clock.now(), 3 * kMillisecond) << "a control request takes a bus frame or two, not the bytes' time";
    }
}

// The panel clocks a bit per 0xFF start bit while sampling RTS: a line
// change that overtakes a byte still on its way shifts in a wrong bit.
TEST(PanelOnAdapterModels, TheTablesWaitLatchesEveryTransferAsSentTheLsrFirstWayNotOnFtdi) {
    struct Case {
        const char* adapter;
        LineOrdering ordering;
        LineChangeWait wait;  // the wait the port uses
        bool badTransfers;
    };
    const Case cases[] = {
        {"16550", LineOrdering::ByDriver, LineChangeWait::TransmitterEmpty, false},
        {"16550", LineOrdering::LsrFirst, LineChangeWait::TransmitterEmpty, false},
        {"ftdi", LineOrdering::ByDriver, LineChangeWait::Drain, false},
        {"ftdi", LineOrdering::LsrFirst, LineChangeWait::TransmitterEmpty, true},  // the cached status says empty
        {"cp210x", LineOrdering::ByDriver, LineChangeWait::Drain, false},
        {"cp210x", LineOrdering::LsrFirst, LineChangeWait::TransmitterEmpty, false},  // not answered: tcdrain
        {"ch341", LineOrdering::ByDriver, LineChangeWait::DrainAndGuard, false},
        {"cdc-acm", LineOrdering::ByDriver, LineChangeWait::DrainAndGuard, false},
        {"ftdi", LineOrdering::None, LineChangeWait::Drain, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adapter << " ordering " << int(c.ordering));
        PanelOnAdapter p(c.adapter, c.ordering);
        p.sendPasses(4);
        EXPECT_EQ(p.sent, 28u);
        if (c.badTransfers) {
            EXPECT_GT(p.badTransfers(), p.sent / 2);
        } else {
            EXPECT_EQ(p.badTransfers(), 0u);
            EXPECT_EQ(p.device.passes(), 4u);
        }
        const auto& calls = p.line.calls();
        if (c.ordering == LineOrdering::ByDriver) {
            switch (c.wait) {
                case LineChangeWait::TransmitterEmpty:
                    EXPECT_GT(calls.lineStatus, 0);
                    EXPECT_EQ(calls.drains, 0) << "a live status needs no drain";
                    break;
                case LineChangeWait::Drain:
                case LineChangeWait::DrainAndGuard:
                    EXPECT_EQ(calls.lineStatus, 0) << "TIOCSERGETLSR asked of a USB adapter";
                    EXPECT_GT(calls.drains, 0);
                    break;
            }
        }
    }
}

TEST(PanelOnAdapterModels, TheGuardOnCh341WaitsOutWhatTheChipMayHoldAfterTheDrain) {
    AdapterLine line("ch341");
    line.port.open("9600,N,8,1");
    line.port.setRts(false);
    line.port.output(std::vector<std::uint8_t>(10, 0xFF));
    line.port.setRts(true);
    // tcdrain came back with up to ten bytes in the chip; the change waited
    // for their wire time beyond it.
    EXPECT_GE(line.now(), line.model->line().transmitterEmptyAt());
    EXPECT_LE(line.now(), line.model->line().transmitterEmptyAt() + 10 * kFrame9600 + 2 * kMillisecond);
}

TEST(PanelOnAdapterModels, OnlyWhereTheOrderCannotBeGuaranteedIsTheUserWarnedOncePerOpen) {
    for (std::string_view adapter : sim::kAdapterNames) {
        SCOPED_TRACE(adapter);
        PanelOnAdapter p(adapter);
        const bool warns = adapter == "ch341" || adapter == "cdc-acm";
        ASSERT_EQ(p.line.warnings.size(), warns ? 1u : 0u);
        p.sendPasses(1);
        EXPECT_EQ(p.line.warnings.size(), warns ? 1u : 0u) << "warned again while running";
        if (warns) {
            const std::string& w = p.line.warnings.front();
            EXPECT_NE(w.find("sim:adapter=" + std::string(adapter)), std::string::npos) << w;
            EXPECT_NE(w.find(adapter == "ch341" ? "ch341-uart" : "cdc_acm"), std::string::npos) << w;
            EXPECT_NE(w.find("cannot guarantee the order of line changes"), std::string::npos) << w;
            EXPECT_NE(w.find("instead"), std::string::npos) << w;
        }
    }
}

// Tapstep's loop on each adapter, a new position every quarter second, for
// 10 s. On cdc-acm the driver counts each busy write URB as 1280 bytes: the
// pace must come from the wire time of what was written, or the writer sleeps
// over a second at a time while the line idles.
TEST(TapstepOnAdapterModels, ANewPositionReachesTheLineSoonAndTheLineNeverFallsIdle) {
    struct Case {
        const char* adapter;
        Nanos latencyAtMost;
    };
    const Case cases[] = {
        {"16550", 19 * kFrame9600},  // its FIFO, the byte queued and the one on the wire: as before
        {"ftdi", 20 * kMillisecond},  {"cp210x", 20 * kMillisecond},
        {"ch341", 20 * kMillisecond}, {"cdc-acm", 40 * kMillisecond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapter);
        AdapterLine line(c.adapter);
        sim::LevelMeter meter(9600);
        line.model->line().attach(&meter);
        levels::LevelOutput output(line.port, line.pump);
        output.open();
        output.select(0);
        int position = 0, changes = 0;
        Nanos next = 250 * kMillisecond;
        while (line.now() < 10 * kSecond) {
            output.step();
            if (line.now() < next) continue;
            line.model->line().poll();
            meter.advanceTo(line.now());
            if (meter.lastChangeLatency()) {
                EXPECT_LE(*meter.lastChangeLatency(), c.latencyAtMost);
                ++changes;
            }
            position = (position + 4) % levels::LevelTable::kPositions;
            meter.expectChange(line.now(), levels::LevelTable::spaceBitsFor(position));
            output.select(position);
            next += 250 * kMillisecond;
        }
        line.model->line().poll();
        meter.advanceTo(line.now());
        EXPECT_GE(changes, 38);
        EXPECT_EQ(meter.idleBitTimes(), 0u);
        EXPECT_NEAR(double(meter.frames()) / 10.0, 960.0, 960.0 * 0.03);
        EXPECT_EQ(meter.framingErrors(), 0u);
    }
}

TEST(AdapterModels, AnAdapterPulledOutFailsEveryCallWithAnIoErrorAndNeverHangs) {
    for (std::string_view adapter : sim::kAdapterNames) {
        SCOPED_TRACE(adapter);
        PanelOnAdapter p(adapter);
        p.line.model->line().unplugAt(p.line.now() + 200 * kMillisecond);
        std::string message;
        try {
            for (int i = 0; i < 10'000; ++i) p.sendColumn(i % 7, 0x55);
        } catch (const platform::PortError& e) {
            EXPECT_EQ(e.kind(), platform::PortError::Kind::Io);
            message = e.what();
        }
        EXPECT_NE(message.find("unplugged"), std::string::npos) << message;
        EXPECT_LT(p.line.now(), 2 * kSecond);
        for (auto call : {+[](platform::SerialPort& s) { s.output(std::uint8_t{0xFF}); },
                          +[](platform::SerialPort& s) {
                              s.setRts(true);
                              s.setRts(false);
                          },
                          +[](platform::SerialPort& s) { s.inBufferCount(); }})
            EXPECT_THROW(call(p.line.port), platform::PortError);
        p.line.port.close();
        EXPECT_FALSE(p.line.port.isOpen());
    }
}
