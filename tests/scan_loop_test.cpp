/*
 * Checks a column-by-column scan against a virtual serial line: a content source goes in, and the
 * tests read back what the panel device latched and what the lamp painter was told. Some tests
 * call the column step by hand, while others let a program loop drive it on virtual time. The
 * timed ones schedule a call on the bench's pump before the loop starts, so that new content or a
 * close lands in the middle of a transfer. The bench's latch list, in order of arrival, then shows
 * where one picture gave way to the next.
 */
#include "panel/scan_loop.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "panel_bench.h"
#include "platform/loop/program_loop.h"

using platform::Nanos;
using testing_support::PanelBench;

namespace {

// Counts paint calls as well as keeping the last state of each cell, so a repaint with an
// unchanged level still shows. A cell outside the panel makes at() throw instead of writing past
// the array.
struct RecordingLamps final : panel::LampPainter {
    void paintLamp(int cell, bool lit) override { lamps.at(cell) = lit, ++paints; }
    std::array<bool, panel::kCells> lamps{};
    int paints = 0;
};

std::unique_ptr<panel::ContentSource> picture(std::array<std::uint8_t, 7> columns, bool paints = true) {
    // The columns are captured by value, since the source outlives this call. The index is
    // unchecked, so the scan must ask for columns 0 to 6.
    return std::make_unique<panel::FunctionContent>([columns](int c) { return panel::decodeColumn(columns[c]); },
                                                    paints);
}

// The scan as a program's loop runs it: a column per step until told to stop.
struct ScanProgram final : platform::LoopProgram {
    explicit ScanProgram(panel::ScanLoop& s) : scan(s) {}
    bool finished() const override { return done; }
    bool busy() const override { return scan.running(); }
    void step() override { scan.runColumn(); }
    // Stopping the scan as well makes busy() false, so the program is both finished and idle after
    // this call.
    void quit() override { done = true, scan.stop(); }
    std::string portLost(const platform::PortError& e) override { return e.what(); }
    panel::ScanLoop& scan;
    bool done = false;
};

}  // namespace

TEST(ScanLoop, PanelLatchesThePictureForATableOfPictures) {
    struct Case {
        const char* name;
        // Bit r of a byte is row r: 0x55 lights rows 0, 2, 4 and 6, and 0x2A lights rows 1, 3 and
        // 5.
        std::array<std::uint8_t, 7> columns;
    } cases[] = {
        {"all off", {0, 0, 0, 0, 0, 0, 0}},
        {"all on", {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F}},
        {"one column", {0, 0, 0, 0x7F, 0, 0, 0}},
        {"checkerboard", {0x55, 0x2A, 0x55, 0x2A, 0x55, 0x2A, 0x55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelBench bench;
        RecordingLamps lamps;
        panel::ScanLoop scan(bench.link, &lamps);
        scan.start(picture(c.columns));
        // Fourteen columns are two whole passes of seven, which the pass count below relies on.
        for (int i = 0; i < 14; ++i) scan.runColumn();
        for (int col = 0; col < 7; ++col) {
            EXPECT_EQ(bench.device.rows(col), c.columns[col]) << "column " << col;
            // Lamp cells run column by column: column 3, row 2 is cell 7 * 3 + 2 = 23.
            for (int r = 0; r < 7; ++r) EXPECT_EQ(lamps.lamps[7 * col + r], bool((c.columns[col] >> r) & 1));
        }
        EXPECT_EQ(bench.device.passes(), 2u);
        EXPECT_EQ(bench.device.badTransfers(), 0u);
    }
}

TEST(ScanLoop, ContentThatDoesNotPaintLeavesTheLampsAlone) {
    PanelBench bench;
    RecordingLamps lamps;
    panel::ScanLoop scan(bench.link, &lamps);
    scan.start(picture({0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F}, false));
    for (int i = 0; i < 7; ++i) scan.runColumn();
    EXPECT_EQ(lamps.paints, 0);
    EXPECT_EQ(bench.device.rows(6), 0x7F);
}

TEST(ScanLoop, NewContentDuringADrainStartsAtColumnZeroOnceTheOldWasSentWholeAndTheOldNeverShowsAgain) {
    // The command arrives inside the drain of a column: in the first pass of
    // the old content, that pass is finished first; later, the scan starts
    // again at once, after the transfer that handled it.
    struct Case {
        const char* name;
        int transfersBefore;  // the command comes in the drain of this transfer (0-based)
        int lastOldColumn;
    } cases[] = {
        {"first pass, column 3", 3, 6},   {"first pass, column 0", 0, 6},  {"first pass, last column", 6, 6},
        {"second pass, column 3", 10, 3}, {"second pass, column 0", 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelBench bench;
        panel::ScanLoop scan(bench.link, nullptr);
        ScanProgram program(scan);
        scan.start(picture({0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}));
        // A transfer lasts fourteen frame times, so 3 transfers before give 42 frames, and the
        // extra 1000 ns puts the command just inside the next transfer.
        const Nanos switchAt = c.transfersBefore * 14 * bench.line.port.frameTime() + 1000;
        bench.line.pump.at(switchAt, [&] { scan.start(picture({0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40})); });
        platform::runProgramUntil(bench.line.pump, program, 50 * platform::kMillisecond,
                                  [](const std::string& m) { ADD_FAILURE() << m; });

        ASSERT_GT(bench.latches.size(), 20u);
        size_t firstNew = 0;
        while (bench.latches[firstNew].rows != 0x40) ++firstNew;
        EXPECT_EQ(bench.latches[firstNew].column, 0) << "the new content starts at column 0";
        // In the second pass the old content ends with the interrupted transfer: a command in
        // transfer 10 makes latch 11 the first new one. The table's cases ending at column 6 are
        // all in the first pass, hence latch 7.
        EXPECT_EQ(firstNew, size_t(c.lastOldColumn < 6 ? c.transfersBefore + 1 : 7));
        // Guards the subtraction below, which would wrap round at zero because the index is
        // unsigned.
        ASSERT_GE(firstNew, 1u);
        EXPECT_EQ(bench.latches[firstNew - 1].column, c.lastOldColumn);
        for (size_t i = firstNew; i < bench.latches.size(); ++i)
            ASSERT_EQ(bench.latches[i].rows, 0x40) << "latch " << i;
        EXPECT_EQ(bench.device.badTransfers(), 0u);
    }
}

TEST(ScanLoop, ContentsFasterThanThePanelReachItAsWholePicturesTheNewestWaiting) {
    // A new picture in the drain of every transfer: each pass shows one
    // picture whole, the newest of those handed over meanwhile; the ones
    // replaced while waiting go back to the caller or to the retire hook.
    PanelBench bench;
    panel::ScanLoop scan(bench.link, nullptr);
    ScanProgram program(scan);
    int retired = 0, returned = 0;
    scan.onRetired([&](std::unique_ptr<panel::ContentSource> old) { retired += old != nullptr; });
    scan.start(picture({0, 0, 0, 0, 0, 0, 0}));
    std::uint8_t next = 1;
    const Nanos transfer = 14 * bench.line.port.frameTime();
    for (int t = 0; t < 60; ++t)
        bench.line.pump.at(t * transfer + 1000, [&] {
            // Sixty pictures take the values 1 to 60, so none repeats and the value tells when it
            // came: picture v is handed over during transfer v - 1.
            const std::uint8_t v = next++ & 0x7F;
            returned += scan.start(picture({v, v, v, v, v, v, v})) != nullptr;
        });
    platform::runProgramUntil(bench.line.pump, program, 60 * transfer,
                              [](const std::string& m) { ADD_FAILURE() << m; });

    // 56 latches are eight whole passes, four transfers short of the sixty the run has time for.
    ASSERT_GE(bench.latches.size(), 56u);
    std::set<std::uint8_t> shown;
    // A pass cut off by the end of the run is left out, as it has fewer than seven latches.
    for (size_t pass = 0; pass + 7 <= bench.latches.size(); pass += 7) {
        SCOPED_TRACE(pass / 7);
        for (size_t i = pass; i < pass + 7; ++i) {
            EXPECT_EQ(bench.latches[i].column, int(i - pass));
            EXPECT_EQ(bench.latches[i].rows, bench.latches[pass].rows) << "one picture a pass";
        }
        shown.insert(bench.latches[pass].rows);
    }
    // Eight passes can show 0, 7, 14 and so on up to 49, eight different pictures, so the bound
    // leaves room for one fewer.
    EXPECT_GE(shown.size(), 7u) << "the pictures go on changing, pass by pass";
    // Each picture taken over after waiting: pictures 7, 14, 21, ... (the one
    // handed over in the drain of the pass's last transfer).
    EXPECT_EQ(bench.latches[7].rows, 7);
    EXPECT_EQ(bench.latches[14].rows, 14);
    EXPECT_GT(retired, 0) << "the pictures replaced at a pass's end went to the hook";
    EXPECT_GT(returned, 0) << "the pictures replaced while waiting went back to the caller";
    EXPECT_EQ(bench.device.badTransfers(), 0u);
}

TEST(ScanLoop, ClosingTheWindowDuringTheScanEndsItBeforeAnotherTransfer) {
    PanelBench bench;
    panel::ScanLoop scan(bench.link, nullptr);
    ScanProgram program(scan);
    scan.start(picture({1, 2, 3, 4, 5, 6, 7}));
    // With transfers of about 1.215 ms, 5 ms falls inside the fifth one. The program quits before
    // the link closes, so the scan is already stopped when the port goes.
    bench.line.pump.at(5 * platform::kMillisecond, [&] {
        program.quit();
        bench.link.close();
    });
    platform::runProgramUntil(bench.line.pump, program, 50 * platform::kMillisecond,
                              [](const std::string& m) { ADD_FAILURE() << m; });
    EXPECT_TRUE(program.finished());
    EXPECT_LT(bench.line.pump.clock().now(), 7 * platform::kMillisecond) << "the loop ended with the window";
    const auto transfers = bench.device.transfers();
    // 5.0 / 1.215 is about 4.1, so four or five transfers pass: the interrupted one may or may not
    // count.
    EXPECT_NEAR(double(transfers), 5.0 / 1.215, 1.0);
}

TEST(ScanLoop, PortLostMidScanStopsTheScanWithThePortError) {
    PanelBench bench;
    panel::ScanLoop scan(bench.link, nullptr);
    scan.start(picture({1, 2, 3, 4, 5, 6, 7}));
    // 3 ms falls inside the third transfer. The columns are run directly, without a program loop,
    // so the error reaches the test itself and not portLost().
    bench.line.port.unplugAt(3 * platform::kMillisecond);
    EXPECT_THROW(
        {
            for (int i = 0; i < 100; ++i) scan.runColumn();
        },
        platform::PortError);
    EXPECT_FALSE(scan.running());
}
