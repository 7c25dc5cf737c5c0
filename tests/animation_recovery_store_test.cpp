// The recovery copies without a window: each Vudi's own copy, written on the
// writer's thread in the order asked, and copies left behind.

#include "animation/recovery_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "animation/animation_file.h"

using animation::Animation;
using animation::RecoveryStore;

namespace {

Animation withCell(int k) {
    Animation a;
    a.frames.setCell(0, k, true);
    return a;
}

class Recovery : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "vudi";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    Animation only() const {
        const QStringList copies = QDir(dir.path()).entryList({"recovery-*.vudi"}, QDir::Files);
        EXPECT_EQ(copies.size(), 1) << copies.join(' ').toStdString();
        if (copies.isEmpty()) return {};
        const auto read = animation::readAnimationFile(dir.filePath(copies[0]));
        EXPECT_TRUE(read.animation) << read.error.toStdString();
        return read.animation.value_or(Animation{});
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(Recovery, WritesAndRemovalsHappenInTheOrderAskedAndTheLastOneWins) {
    RecoveryStore store(dir.path());
    for (int round = 0; round < 50; ++round) {
        for (int k = 0; k < panel::kCells; ++k) EXPECT_FALSE(store.keep(withCell(k), "/x/a.vudi"));
        store.remove();
        store.settle();
        EXPECT_TRUE(files().filter(QRegularExpression("^recovery-.*\\.vudi$")).isEmpty())
            << "a write asked before the removal came back after it";
        EXPECT_FALSE(store.keep(withCell(round % panel::kCells), QString()));
        store.settle();
        EXPECT_EQ(only(), withCell(round % panel::kCells));
    }
}

TEST_F(Recovery, TheEndWaitsForTheLastWriteAndLetsGoOfTheLock) {
    {
        RecoveryStore store(dir.path());
        for (int k = 0; k < panel::kCells; ++k) store.keep(withCell(k), QString());
    }
    EXPECT_EQ(only(), withCell(48));
    EXPECT_TRUE(files().filter(".lock").isEmpty()) << files().join(' ').toStdString();
}

TEST_F(Recovery, ACopyIsOfferedOnlyOnceItsVudiHasEndedAndIsSettledByTheAnswer) {
    auto first = std::make_unique<RecoveryStore>(dir.path());
    ASSERT_FALSE(first->keepNow(withCell(7), "/x/mine.vudi"));
    RecoveryStore second(dir.path());
    EXPECT_FALSE(second.takeLeftBehind()) << "its Vudi is still running";
    first.reset();

    auto left = second.takeLeftBehind();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->animation, withCell(7));
    EXPECT_EQ(left->recordedFile, "/x/mine.vudi");
    {
        RecoveryStore third(dir.path());
        EXPECT_FALSE(third.takeLeftBehind()) << "taken by the second, which is asking";
    }
    second.releaseLeftBehind();
    ASSERT_TRUE(second.takeLeftBehind()) << "not answered: still there";
    ASSERT_FALSE(second.adopt(withCell(7), "/x/mine.vudi"));
    EXPECT_EQ(only(), withCell(7));
    EXPECT_EQ(dir.filePath(QDir(dir.path()).entryList({"recovery-*.vudi"}, QDir::Files)[0]), second.copyPath())
        << "restored: the copy is the second's own";
    EXPECT_FALSE(second.takeLeftBehind());
}

TEST_F(Recovery, AFailedWriteIsReportedAtTheNextKeep) {
    RecoveryStore store(dir.path());
    ASSERT_FALSE(store.keepNow(withCell(1), QString()));
    // Something takes the copy's place: a folder cannot be replaced by a file.
    ASSERT_TRUE(QFile::remove(store.copyPath()));
    ASSERT_TRUE(QDir().mkdir(store.copyPath()));
    // The failure comes back from the keep that follows it; a write that
    // fails at once may already be back from its own keep.
    const auto own = store.keep(withCell(2), QString());
    store.settle();
    const auto error = own ? own : store.keep(withCell(3), QString());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(store.copyPath())) << error->toStdString();
    EXPECT_TRUE(store.keepNow(withCell(4), QString()));
    QDir().rmdir(store.copyPath());
    EXPECT_FALSE(store.keepNow(withCell(5), QString()));
    EXPECT_EQ(only(), withCell(5));
}
