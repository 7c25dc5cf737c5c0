#include "ticker/text_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/files/file_access.h"
#include "platform/loop/virtual_event_pump.h"
#include "qt_test_app.h"
#include "special_files.h"

using platform::kMillisecond;
using platform::kSecond;
using platform::Nanos;
using ticker::TextFileFollower;

namespace {

void writeInPlace(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// What scripts and most editors do: write a new file, rename it over the old.
void replaceByRename(const QString& path, const QByteArray& bytes) {
    const QString next = path + QStringLiteral(".new");
    writeInPlace(next, bytes);
    ASSERT_EQ(std::rename(next.toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
}

void deleteAndWriteAgain(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QFile::remove(path));
    writeInPlace(path, bytes);
}

// A followed file in a folder of its own, on a virtual clock. The watcher's
// notices are Qt events, handled on each pass of the pump when `qtEvents`
// is on; without it only the poll can see a change.
struct FollowBench {
    explicit FollowBench(bool qtEvents = true) : qtEvents(qtEvents), path(dir.filePath(QStringLiteral("ticker.txt"))) {
        testing_support::qtTestApp();
        if (qtEvents) pump.onPass = [] { QCoreApplication::processEvents(); };
    }
    void follow(int pollMs = TextFileFollower::kPollMs) {
        follower = std::make_unique<TextFileFollower>(
            path, pump,
            [this](const QString& t) {
                texts.push_back(t);
                shownAt.push_back(pump.clock().now());
            },
            [this](const QString& m) { problems.push_back(m); }, pollMs);
    }
    // The change at time t; a real event loop would go on at once and take
    // the watcher's notice, so one more pass runs right after it.
    void at(Nanos t, std::function<void()> action) {
        pump.at(t, [this, action = std::move(action)] {
            action();
            if (qtEvents) QCoreApplication::processEvents();
        });
    }
    void runUntil(Nanos t) {
        pump.setHorizon(t);
        while (pump.clock().now() < t) pump.waitForEvents();
    }

    bool qtEvents;
    QTemporaryDir dir;
    QString path;
    platform::VirtualEventPump pump;
    std::unique_ptr<TextFileFollower> follower;
    std::vector<QString> texts;
    std::vector<Nanos> shownAt;
    std::vector<QString> problems;
};

}  // namespace

TEST(TickerTextOfFile, LineBreaksBecomeSpacesAndATrailingOneIsDropped) {
    struct Case {
        QByteArray contents;
        QString text;
    } cases[] = {
        {"", ""},
        {"\n", ""},
        {"HELLO\n", "HELLO"},
        {"HELLO", "HELLO"},
        {"ONE\nTWO\n", "ONE TWO"},
        {"ONE\r\nTWO\r\n", "ONE TWO"},
        {"ONE\rTWO\r", "ONE TWO"},
        {"ONE\n\n", "ONE "},  // only the last break is dropped
        {"\nONE", " ONE"},
        {"\xEF\xBB\xBFПривет\n", "Привет"},       // a byte-order mark is no character
        {QByteArray("A\xFF") + "B", "A\uFFFDB"},  // not UTF-8: a replacement character, shown blank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents.toStdString());
        EXPECT_EQ(ticker::tickerTextOfFile(c.contents), c.text);
    }
}

TEST(TextFileFollower, AFileNameThatIsNotUtf8IsTheFileOfThoseBytes) {
    // "été" in Latin-1, as a command line in such a locale gives it.
    QTemporaryDir dir;
    const QByteArray raw = QFile::encodeName(dir.path()) + "/\xe9t\xe9.txt";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "HELLO\n", 6), 6);
    ::close(fd);
    FollowBench b;
    b.path = platform::decodePath(raw);
    EXPECT_EQ(platform::encodePath(b.path), raw) << "the bytes come back as they were";
    b.follow();
    b.runUntil(kSecond);
    EXPECT_EQ(b.texts, std::vector<QString>{"HELLO"});
    EXPECT_TRUE(b.problems.empty());
}

TEST(TextFileFollower, EachWayAFileChangesShowsTheNewTextWithinASecond) {
    using Change = void (*)(const QString&, const QByteArray&);
    struct Changes {
        const char* name;
        Change first, second, third;
    } changes[] = {
        {"written in place", writeInPlace, writeInPlace, writeInPlace},
        {"replaced by a rename", replaceByRename, replaceByRename, replaceByRename},
        {"deleted and written again", deleteAndWriteAgain, deleteAndWriteAgain, deleteAndWriteAgain},
        // After a rename the watch must be on the new file for the writes in place.
        {"renamed over, then written in place", replaceByRename, writeInPlace, writeInPlace},
    };
    struct Watch {
        const char* name;
        bool qtEvents;
        int pollMs;
        Nanos within;
    } watches[] = {
        // The watcher's notice comes at once; the poll alone within its period.
        {"the watcher alone", true, 0, 0},
        {"the poll alone", false, TextFileFollower::kPollMs, TextFileFollower::kPollMs * kMillisecond},
        {"both", true, TextFileFollower::kPollMs, 0},
    };
    for (const Watch& w : watches) {
        for (const Changes& c : changes) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.name);
            FollowBench b(w.qtEvents);
            writeInPlace(b.path, "FIRST\n");
            b.follow(w.pollMs);
            ASSERT_EQ(b.texts, std::vector<QString>{"FIRST"});
            const QByteArray next[] = {"SECOND\n", "THIRD\n", "FOURTH\n"};
            const Change apply[] = {c.first, c.second, c.third};
            for (int i = 0; i < 3; ++i) b.at((i + 1) * kSecond, [&, i] { apply[i](b.path, next[i]); });
            b.runUntil(4 * kSecond + 100 * kMillisecond);
            EXPECT_EQ(b.texts, (std::vector<QString>{"FIRST", "SECOND", "THIRD", "FOURTH"}));
            ASSERT_EQ(b.shownAt.size(), 4u);
            for (int i = 1; i < 4; ++i) {
                EXPECT_GE(b.shownAt[i], i * kSecond);
                EXPECT_LE(b.shownAt[i], i * kSecond + w.within) << "change " << i;
            }
            EXPECT_TRUE(b.follower->watchesCurrentFile());
            EXPECT_TRUE(b.problems.empty()) << b.problems.front().toStdString();
        }
    }
}

TEST(TextFileFollower, TheSameTextWrittenAgainDoesNotRestartTheScroll) {
    FollowBench b;
    writeInPlace(b.path, "SAME\n");
    b.follow();
    b.at(kSecond, [&] { replaceByRename(b.path, "SAME"); });
    b.at(2 * kSecond, [&] { writeInPlace(b.path, "SAME\n"); });
    b.runUntil(3 * kSecond);
    EXPECT_EQ(b.texts, std::vector<QString>{"SAME"});
}

TEST(TextFileFollower, TroubleIsReportedOnceAndTheLastTextStaysUntilTheFileIsBack) {
    struct Case {
        const char* name;
        void (*spoil)(const QString&);
        const char* reason;
    } cases[] = {
        {"deleted", [](const QString& p) { QFile::remove(p); }, "no such file"},
        {"a folder in its place",
         [](const QString& p) {
             QFile::remove(p);
             QDir().mkdir(p);
         },
         "is a folder, not a regular file"},
        // Opening a FIFO for reading would wait for a writer: the window must not.
        {"a FIFO in its place",
         [](const QString& p) {
             QFile::remove(p);
             ::mkfifo(p.toLocal8Bit().constData(), 0600);
         },
         "is a FIFO (named pipe), not a regular file"},
        {"longer than 1 MiB", [](const QString& p) { writeInPlace(p, QByteArray(ticker::kMaxFeedBytes + 1, 'A')); },
         "longer than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FollowBench b;
        writeInPlace(b.path, "KEPT\n");
        b.follow();
        b.at(kSecond, [&] { c.spoil(b.path); });
        b.runUntil(5 * kSecond);  // eight polls, and the watcher's notices
        ASSERT_EQ(b.problems.size(), 1u);
        EXPECT_TRUE(b.problems[0].startsWith(b.path + ": " + c.reason)) << b.problems[0].toStdString();
        EXPECT_EQ(b.texts, std::vector<QString>{"KEPT"});

        b.at(6 * kSecond, [&] {
            QDir().rmdir(b.path);
            QFile::remove(b.path);
            replaceByRename(b.path, "BACK\n");
        });
        b.runUntil(7 * kSecond);
        EXPECT_EQ(b.texts, (std::vector<QString>{"KEPT", "BACK"}));
        ASSERT_EQ(b.shownAt.size(), 2u);
        EXPECT_LE(b.shownAt[1], 6 * kSecond + TextFileFollower::kPollMs * kMillisecond);

        // Trouble again later is news again.
        b.at(8 * kSecond, [&] { QFile::remove(b.path); });
        b.runUntil(9 * kSecond);
        EXPECT_EQ(b.problems.size(), 2u);
    }
}

TEST(TextFileFollower, AFifoASocketOrADeviceIsRefusedByWhatItIsWithoutWaiting) {
    QTemporaryDir dir;
    EXPECT_EQ(ticker::refusedTextFile(dir.filePath("missing.txt")), QString()) << "followed until it is there";
    writeInPlace(dir.filePath("plain.txt"), "A\n");
    EXPECT_EQ(ticker::refusedTextFile(dir.filePath("plain.txt")), QString());
    for (const testing_support::SpecialFile& f : testing_support::specialFilesIn(dir.path(), ".txt")) {
        SCOPED_TRACE(f.path.toStdString());
        EXPECT_TRUE(ticker::refusedTextFile(f.path).startsWith(f.path + ": is a " + f.kind));
        // Followed all the same (it may become a file): said once, never read.
        FollowBench b;
        b.path = f.path;
        b.follow();
        b.runUntil(2 * kSecond);
        ASSERT_EQ(b.problems.size(), 1u);
        EXPECT_TRUE(b.problems[0].startsWith(f.path + ": is a " + f.kind)) << b.problems[0].toStdString();
        EXPECT_TRUE(b.texts.empty());
    }
}

TEST(TextFileFollower, AFileMissingAtTheStartIsShownOnceItIsThere) {
    FollowBench b;
    b.follow();
    ASSERT_EQ(b.problems.size(), 1u);
    EXPECT_TRUE(b.problems[0].contains("no such file"));
    EXPECT_TRUE(b.texts.empty());
    b.at(2 * kSecond, [&] { replaceByRename(b.path, "LATE\n"); });
    b.runUntil(3 * kSecond);
    EXPECT_EQ(b.texts, std::vector<QString>{"LATE"});
    EXPECT_EQ(b.problems.size(), 1u);
}

namespace {

// Standard input as a pipe the test writes into.
struct LineBench {
    LineBench() {
        testing_support::qtTestApp();
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        feed = std::make_unique<ticker::LineFeed>(
            fds[0], [this](const QString& t) { texts.push_back(t); },
            [this](const QString& m) { problems.push_back(m); });
    }
    ~LineBench() {
        feed.reset();
        ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
    }
    void write(const QByteArray& bytes) {
        ASSERT_EQ(::write(fds[1], bytes.constData(), bytes.size()), bytes.size());
        // The notifier has news: one pass of the event loop takes it.
        QCoreApplication::processEvents();
    }
    void closeWriter() {
        ::close(fds[1]);
        fds[1] = -1;
        QCoreApplication::processEvents();
    }

    int fds[2] = {-1, -1};
    std::unique_ptr<ticker::LineFeed> feed;
    std::vector<QString> texts;
    std::vector<QString> problems;
};

}  // namespace

TEST(LineFeed, EachCompleteLineReplacesTheText) {
    LineBench b;
    b.write("ONE\n");
    EXPECT_EQ(b.texts, std::vector<QString>{"ONE"});
    b.write("TW");
    EXPECT_EQ(b.texts.size(), 1u) << "half a line waits for its end";
    b.write("O\r\nTHREE\nFOUR\n");
    EXPECT_EQ(b.texts, (std::vector<QString>{"ONE", "FOUR"})) << "of a burst, the newest line";
    b.write("\n");
    EXPECT_EQ(b.texts.back(), "") << "an empty line is an empty text";
    b.write("ПОСЛЕДНЯЯ");
    b.closeWriter();
    EXPECT_EQ(b.texts.back(), "ПОСЛЕДНЯЯ") << "at the end, a last line without its break";
    EXPECT_TRUE(b.feed->ended());
    EXPECT_TRUE(b.problems.empty());
}

TEST(LineFeed, ALineLongerThanAMebibyteIsLeftOutAndTheNextOneShows) {
    LineBench b;
    b.write("BEFORE\n");
    ::fcntl(b.fds[1], F_SETFL, O_NONBLOCK);
    QByteArray huge(ticker::kMaxFeedBytes + 10, 'X');
    huge += "\nAFTER\n";
    // More than a pipe holds: read while writing. After a write the pipe
    // holds something, so the read does not wait.
    for (qsizetype sent = 0; sent < huge.size();) {
        const ssize_t n = ::write(b.fds[1], huge.constData() + sent, std::size_t(huge.size() - sent));
        if (n > 0) sent += n;
        b.feed->readAvailable();
    }
    for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents();
    EXPECT_EQ(b.texts, (std::vector<QString>{"BEFORE", "AFTER"}));
    ASSERT_EQ(b.problems.size(), 1u);
    EXPECT_TRUE(b.problems[0].contains("longer than 1 MiB"));
}
