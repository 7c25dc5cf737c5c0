#include "ticker/ticker_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>

#include "ticker_bench.h"

using platform::kMillisecond;
using platform::kSecond;
using platform::Nanos;
using testing_support::TickerBench;
using ticker::TickerStart;

namespace {

constexpr int kZhe = 198, kA = 'A', kYu = 222;

// Lumatick started with `start` at time 0, the watcher's notices and
// standard input taken on every pass of the event loop.
struct StartedTicker : TickerBench {
    explicit StartedTicker(const TickerStart& start, int stdinFd = -1) {
        line.pump.onPass = [] { QCoreApplication::processEvents(); };
        ticker::startTicker(
            *window, start, line.pump, [this](const QString& m) { problems.push_back(m); }, stdinFd);
    }
    // Something outside changes at time t; the event loop takes the notice on its next pass.
    void outsideAt(Nanos t, std::function<void()> action) {
        at(t, [action = std::move(action)] {
            action();
            QCoreApplication::processEvents();
        });
    }
    // The seven columns the device holds now, against a glyph.
    void expectPanelShows(int code) {
        for (int col = 0; col < 7; ++col) EXPECT_EQ(device.rows(col), glyphRows(code, col)) << "column " << col;
    }
    std::vector<QString> problems;
};

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

}  // namespace

TEST(TickerStart, TextAndSymbolShowFromTheStartAsIfEnteredInTheDialog) {
    {
        SCOPED_TRACE("--text");
        StartedTicker b({TickerStart::Mode::Text, QStringLiteral("ab"), {}});
        EXPECT_EQ(b.window->state().tickerText(), QStringLiteral(" AB  "));
        // The first letter fills the panel at offset 7, from 700 ms to 800 ms.
        b.runUntil(750 * kMillisecond);
        EXPECT_EQ(b.window->state().scrollOffset(), 7);
        b.expectPanelShows(kA);
        EXPECT_TRUE(b.prompt->asked.empty()) << "no dialog";
    }
    {
        SCOPED_TRACE("--symbol");
        StartedTicker b({TickerStart::Mode::Symbol, QStringLiteral("жук"), {}});
        b.runUntil(10 * b.columnTime());
        EXPECT_EQ(b.window->state().symbolText(), QStringLiteral("ЖУК"));
        b.expectPanelShows(kZhe);
        EXPECT_EQ(b.device.badTransfers(), 0u);
    }
    {
        SCOPED_TRACE("neither: nothing is sent until the first command");
        StartedTicker b({});
        b.runUntil(kSecond);
        EXPECT_EQ(b.device.transfers(), 0u);
    }
}

TEST(TickerStart, AFollowedFileReplacedByARenameScrollsItsNewTextWithinASecond) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("news.txt"));
    write(path, "a\nb\n");
    StartedTicker b({TickerStart::Mode::TextFile, path, {}});
    EXPECT_EQ(b.window->state().tickerText(), QStringLiteral(" A B  ")) << "line breaks as spaces, the last dropped";
    b.runUntil(750 * kMillisecond);
    b.expectPanelShows(kA);

    // The way scripts update it: a new file renamed over the old one. (Off
    // the 100 ms grid of the scroll step, so that no tick shares its pass.)
    const Nanos renamed = 2050 * kMillisecond;
    b.outsideAt(renamed, [&] {
        write(path + ".new", "юла\n");
        ASSERT_EQ(std::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
    });
    b.runUntil(renamed + 5 * kMillisecond);  // the next few columns
    EXPECT_EQ(b.window->state().tickerText(), QStringLiteral(" ЮЛА  ")) << "at once, well within a second";
    EXPECT_EQ(b.window->state().scrollOffset(), 0) << "the scroll starts again";
    b.runUntil(renamed + 700 * kMillisecond);
    EXPECT_EQ(b.window->state().scrollOffset(), 7);
    b.expectPanelShows(kYu);

    // Gone: said once, and the text goes on scrolling.
    b.outsideAt(3 * kSecond, [&] { QFile::remove(path); });
    b.runUntil(5 * kSecond);
    ASSERT_EQ(b.problems.size(), 1u);
    EXPECT_TRUE(b.problems[0].contains("no such file")) << b.problems[0].toStdString();
    EXPECT_EQ(b.window->state().tickerText(), QStringLiteral(" ЮЛА  "));
    EXPECT_TRUE(b.window->busy());
    EXPECT_EQ(b.device.badTransfers(), 0u);
}

TEST(TickerStart, StandardInputGivesANewTextWithEachLine) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    StartedTicker b({TickerStart::Mode::TextFile, QStringLiteral("-"), {}}, fds[0]);
    b.runUntil(kSecond);
    EXPECT_EQ(b.device.transfers(), 0u) << "nothing to show before the first line";
    // Off the 100 ms grid of the scroll step, so that no tick shares the pass.
    b.outsideAt(1050 * kMillisecond, [&] { ASSERT_EQ(::write(fds[1], "a\n", 2), 2); });
    b.outsideAt(3050 * kMillisecond, [&] { ASSERT_EQ(::write(fds[1], "\xD0\xB6\n", 3), 3); });  // "ж"
    b.runUntil(1750 * kMillisecond);
    b.expectPanelShows(kA);
    b.runUntil(3750 * kMillisecond);
    EXPECT_EQ(b.window->state().tickerText(), QStringLiteral(" Ж  "));
    b.expectPanelShows(kZhe);
    // The end of the input leaves the last text on the panel.
    b.outsideAt(4 * kSecond, [&] { ::close(fds[1]); });
    b.runUntil(5 * kSecond);
    EXPECT_TRUE(b.window->busy());
    EXPECT_EQ(b.window->state().tickerText(), QStringLiteral(" Ж  "));
    EXPECT_TRUE(b.problems.empty());
    b.window.reset();  // the feed goes with the window, before its descriptor
    ::close(fds[0]);
}

TEST(TickerStart, AFeedFasterThanThePanelShowsTheNewestTextAndTheScanNeverWaits) {
    // Feeds that outrun the panel many times over: the scan goes on at the
    // wire's pace, with no gap longer than two transfers, and once the feed
    // stops the panel shows its newest text. Every text but the last is
    // one letter of A … Y over and over; the last is Zs.
    enum class Source { StandardInput, FileRenamedOver };
    struct Case {
        const char* name;
        Source source;
        int textBytes;  // each line, or the file's whole text
        Nanos every;    // how often the feed writes
        int writes;
    } cases[] = {
        {"1000-byte lines poured into standard input", Source::StandardInput, 1000, kMillisecond, 300},
        {"10 KB lines poured into standard input", Source::StandardInput, 10'000, kMillisecond, 300},
        {"a followed file renamed over a thousand times a second", Source::FileRenamedOver, 20, kMillisecond, 1000},
        {"a followed file of 1 MB renamed over every 50 ms", Source::FileRenamedOver, 1'000'000, 50 * kMillisecond, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("news.txt"));
        int fds[2] = {-1, -1};
        std::unique_ptr<StartedTicker> b;
        if (c.source == Source::StandardInput) {
            ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
            ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
            b = std::make_unique<StartedTicker>(TickerStart{TickerStart::Mode::TextFile, QStringLiteral("-"), {}},
                                                fds[0]);
        } else {
            write(path, "start\n");
            b = std::make_unique<StartedTicker>(TickerStart{TickerStart::Mode::TextFile, path, {}});
        }
        int generated = 0;
        auto next = [&](bool last) { return QByteArray(c.textBytes, last ? 'Z' : char('A' + generated++ % 25)); };
        // Standard input: as much as the pipe takes at each write, as from a
        // writer that never waits, until the last line is out.
        QByteArray unsent;
        const Nanos start = 10 * kMillisecond;
        for (int k = 0; k < c.writes; ++k) {
            const bool last = k + 1 == c.writes;
            b->outsideAt(start + k * c.every, [&, last] {
                if (c.source == Source::FileRenamedOver) {
                    write(path + ".new", next(last) + "\n");
                    ASSERT_EQ(
                        std::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()),
                        0);
                    return;
                }
                while (unsent.size() < 64 * 1024) unsent += next(false) + "\n";
                if (last) unsent += next(true) + "\n";
            });
        }
        if (c.source == Source::StandardInput)
            b->line.pump.onPass = [&] {
                while (!unsent.isEmpty()) {
                    const ssize_t n = ::write(fds[1], unsent.constData(), std::size_t(unsent.size()));
                    if (n <= 0) break;
                    unsent.remove(0, n);
                }
                QCoreApplication::processEvents();
            };

        // Until the newest text reaches the scan, which starts its scroll.
        const QString newest = " " + QString(c.textBytes, 'Z') + "  ";
        const Nanos feedEnds = start + c.every * c.writes;
        while (b->now() < feedEnds + kSecond && b->window->state().tickerText() != newest)
            b->runUntil(b->now() + kMillisecond / 4);
        ASSERT_EQ(b->window->state().tickerText(), newest) << "the newest text never reached the scan";
        EXPECT_TRUE(unsent.isEmpty()) << "the feed was read to its end";
        EXPECT_GT(generated, 2 * c.writes / 3) << "texts that came faster than the panel";
        // Its first letter fills the panel at offset 7, some 700 ms on.
        const Nanos newestAt = b->now();
        b->runUntil(newestAt + 550 * kMillisecond);
        while (b->window->state().scrollOffset() < 7) b->runUntil(b->now() + kMillisecond);
        b->runUntil(b->now() + 10 * kMillisecond);
        EXPECT_EQ(b->window->state().scrollOffset(), 7);
        b->expectPanelShows('Z');

        EXPECT_TRUE(b->problems.empty()) << b->problems.front().toStdString();
        Nanos longestGap = 0;
        for (std::size_t i = 1; i < b->latches.size(); ++i)
            longestGap = std::max(longestGap, b->latches[i].time - b->latches[i - 1].time);
        EXPECT_LE(longestGap, 2 * b->columnTime()) << "the scan never waits for the feed";
        EXPECT_GE(b->latches.size(), std::size_t((b->now() - start) / b->columnTime() * 9 / 10));
        // While the feed outruns it, the panel still gets whole pictures: a
        // new text that comes before the one shown has been sent whole waits
        // for the end of that pass. The scan starts again at column 0 only
        // seven columns or more after it last did.
        std::size_t shortRuns = 0, restarts = 0;
        std::optional<std::size_t> lastRestart;
        for (std::size_t i = 0; i < b->latches.size(); ++i) {
            const auto& latch = b->latches[i];
            const int before = i > 0 ? b->latches[i - 1].column : 6;
            if (latch.column == (before + 1) % 7) continue;
            ASSERT_EQ(latch.column, 0) << "latch " << i << ": the scan goes column by column, or starts again";
            if (lastRestart && i - *lastRestart < 7) ++shortRuns;
            lastRestart = i, ++restarts;
        }
        EXPECT_EQ(shortRuns, 0u) << "of " << restarts << " restarts, texts replaced before the panel showed them whole";
        EXPECT_EQ(b->device.badTransfers(), 0u);
        b.reset();  // the feed goes with the window, before its descriptor
        if (fds[0] >= 0) ::close(fds[0]), ::close(fds[1]);
    }
}

TEST(TickerStart, OneWayToStartAtATime) {
    using Mode = TickerStart::Mode;
    struct Case {
        QStringList args;
        Mode mode;
        QString value;
        const char* error;
    } cases[] = {
        {{}, Mode::Waiting, {}, nullptr},
        {{"--symbol", "ж"}, Mode::Symbol, "ж", nullptr},
        {{"--text", "Hello, world"}, Mode::Text, "Hello, world", nullptr},
        {{"--text="}, Mode::Text, "", nullptr},  // an empty text scrolls blank, as an empty entry does
        {{"--text-file", "/tmp/news.txt"}, Mode::TextFile, "/tmp/news.txt", nullptr},
        {{"--text-file", "-"}, Mode::TextFile, "-", nullptr},
        {{"--text", "a", "--symbol", "b"}, Mode::Waiting, {}, "--symbol and --text"},
        {{"--text-file", "f", "--text", "a"}, Mode::Waiting, {}, "--text and --text-file"},
        {{"--symbol", "b", "--text-file", "f"}, Mode::Waiting, {}, "--symbol and --text-file"},
        {{"--symbol", "b", "--text", "a", "--text-file", "f"},
         Mode::Waiting,
         {},
         "--symbol and --text and --text-file"},
        {{"--text", "a", "--text", "b"}, Mode::Waiting, {}, "--text is given more than once"},
        {{"--symbol="}, Mode::Symbol, "", "--symbol needs a character"},
        {{"--text-file="}, Mode::TextFile, "", "--text-file needs a file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QCommandLineParser parser;
        parser.addOptions(ticker::tickerStartOptions());
        ASSERT_TRUE(parser.parse(QStringList{"lumatick"} + c.args)) << parser.errorText().toStdString();
        TickerStart start;
        const QString error = ticker::readTickerStart(parser, start);
        if (c.error) {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        } else {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(start.mode, c.mode);
            EXPECT_EQ(start.value, c.value);
        }
    }
}
