// The recovery copies without a window: each Vudi's own copy, written on the
// writer's thread in the order asked, and copies left behind.

#include "animation/recovery_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "animation/animation_file.h"

using animation::Animation;
using animation::RecoveryStore;

namespace {

// Lights one cell in frame 0, so each k gives a different animation and a comparison tells which
// of several writes ended up on disk.
Animation withCell(int k) {
    Animation a;
    a.frames.setCell(0, k, true);
    return a;
}

class Recovery : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv, so they are static and outlive this
        // function. The application is made once and left in place, and one that exists already is
        // used as it is.
        static int argc = 1;
        static char name[] = "vudi";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    // Reads back the single copy in the folder. Its checks are EXPECTs, because ASSERT cannot be
    // used in a function that returns a value; after a failure it returns an empty animation.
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

// Each round queues a burst of writes, a removal and then one more write. settle() waits for the
// writer's thread, so the folder can be examined without a race. Many rounds give a wrong order
// the chance to show.
TEST_F(Recovery, WritesAndRemovalsHappenInTheOrderAskedAndTheLastOneWins) {
    RecoveryStore store(dir.path());
    for (int round = 0; round < 50; ++round) {
        for (int k = 0; k < panel::kCells; ++k) EXPECT_FALSE(store.keep(withCell(k), "/x/a.vudi"));
        store.remove();
        store.settle();
        EXPECT_TRUE(files().filter(QRegularExpression("^recovery-.*\\.vudi$")).isEmpty())
            << "a write asked before the removal came back after it";
        // A removal does not end the store: the next keep makes a copy again. The remainder keeps
        // the cell in range, as there are 50 rounds for 49 cells and round 49 uses cell 0 again.
        EXPECT_FALSE(store.keep(withCell(round % panel::kCells), QString()));
        store.settle();
        EXPECT_EQ(only(), withCell(round % panel::kCells));
    }
}

TEST_F(Recovery, TheEndWaitsForTheLastWriteAndLetsGoOfTheLock) {
    {
        RecoveryStore store(dir.path());
        // No settle() here: the closing brace destroys the store with writes possibly still
        // waiting. The copy must then hold the last of them, cell 48.
        for (int k = 0; k < panel::kCells; ++k) store.keep(withCell(k), QString());
    }
    EXPECT_EQ(only(), withCell(48));
    EXPECT_TRUE(files().filter(".lock").isEmpty()) << files().join(' ').toStdString();
}

TEST_F(Recovery, ACopyIsOfferedOnlyOnceItsVudiHasEndedAndIsSettledByTheAnswer) {
    auto first = std::make_unique<RecoveryStore>(dir.path());
    // keepNow has written the copy by the time it returns, so it is on disk when the second store
    // looks for it.
    ASSERT_FALSE(first->keepNow(withCell(7), "/x/mine.vudi"));
    RecoveryStore second(dir.path());
    EXPECT_FALSE(second.takeLeftBehind()) << "its Vudi is still running";
    // Destroying the store stands for the end of its Vudi: the lock is let go and the copy stays.
    first.reset();

    auto left = second.takeLeftBehind();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->animation, withCell(7));
    EXPECT_EQ(left->recordedFile, "/x/mine.vudi");
    {
        // Taking a copy claims it, so two Vudis started together do not both ask about the same
        // frames.
        RecoveryStore third(dir.path());
        EXPECT_FALSE(third.takeLeftBehind()) << "taken by the second, which is asking";
    }
    // Gives the claim back without an answer. The copy stays on disk and can be taken again, here
    // by the same store.
    second.releaseLeftBehind();
    ASSERT_TRUE(second.takeLeftBehind()) << "not answered: still there";
    // Adopting settles the question: the frames become this store's own copy and the one left
    // behind is gone, so one copy remains and there is nothing more to offer.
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
    // Whether the failure shows in the first keep or in the second depends on how quickly the
    // writer's thread gets to it, so either is accepted.
    const auto error = own ? own : store.keep(withCell(3), QString());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(store.copyPath())) << error->toStdString();
    EXPECT_TRUE(store.keepNow(withCell(4), QString()));
    QDir().rmdir(store.copyPath());
    // With the folder out of the way the same store writes again: an earlier failure does not
    // stick.
    EXPECT_FALSE(store.keepNow(withCell(5), QString()));
    EXPECT_EQ(only(), withCell(5));
}

namespace {

// lstat looks at the name itself and does not follow a link. The mask drops the file type and
// leaves the permission bits.
mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.toLocal8Bit().constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Restores the umask at the end of a test.
struct Umask {
    // The umask belongs to the whole process. Restoring it in the destructor also covers a test
    // that leaves early through a failed ASSERT.
    explicit Umask(mode_t m) : old(::umask(m)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

}  // namespace

TEST_F(Recovery, TheFolderIsTheUsersAloneAndItsCopiesTooWhateverTheUmask) {
    // With this umask new folders would by default come out as 0755 and new files as 0644, so 0700
    // and 0600 can result only if the store sets them itself.
    const Umask open(022);
    struct Case {
        const char* name;
        bool existsBefore;  // made by something else first, readable by all
    } cases[] = {{"made by the store", false}, {"there before, 0755", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives data-0/vudi and data-1/vudi. In the first case the parent is missing too, and the
        // store has to make both.
        const QString folder = dir.filePath(QString("data-%1/vudi").arg(c.existsBefore));
        if (c.existsBefore) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ::chmod(folder.toLocal8Bit().constData(), 0755);
        }
        RecoveryStore store(folder);
        ASSERT_FALSE(store.keepNow(withCell(3), QString()));
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(store.copyPath()), 0600u);
        ASSERT_FALSE(store.keepNow(withCell(4), QString()));  // replaced: a new file
        EXPECT_EQ(modeOf(store.copyPath()), 0600u);
        // No temporary file may remain beside the copy once a write is done. Hidden files are
        // listed as well.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(".part").size(), 0);
    }
}

TEST_F(Recovery, NothingIsWrittenThroughALinkNorTrustedOfAnotherUser) {
    // What someone else plants in a shared or predictable folder: a link
    // where the folder or a copy goes (a write through it would replace any
    // file of this user's), a copy of theirs naming one of this user's files.
    const QString target = dir.filePath("victim.txt");
    writeFile(target, "precious");
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));

    {
        SCOPED_TRACE("a link at the folder's name");
        const QString folder = dir.filePath("linked");
        ASSERT_TRUE(QFile::link(elsewhere, folder));
        RecoveryStore store(folder);
        const auto error = store.keepNow(withCell(1), QString());
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->startsWith(folder + ": is a symbolic link")) << error->toStdString();
        // An error alone would not be enough: nothing may have reached the folder behind the link
        // either.
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
        EXPECT_FALSE(store.takeLeftBehind());
    }
    // Two kinds of link: a write through the first would replace an existing file, and one through
    // the second would create a file where there was none.
    for (const QString& linkTo : {target, dir.filePath("dangling")}) {
        SCOPED_TRACE(("a link at the copy's name to " + linkTo).toStdString());
        const QString folder = dir.filePath("copies-" + QFileInfo(linkTo).fileName());
        RecoveryStore store(folder);
        // A first good write creates the folder and the copy, so that the link can then take
        // exactly the copy's name.
        ASSERT_FALSE(store.keepNow(withCell(1), QString()));
        ASSERT_TRUE(QFile::remove(store.copyPath()));
        ASSERT_TRUE(QFile::link(linkTo, store.copyPath()));
        const auto error = store.keepNow(withCell(2), QString());
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->startsWith(store.copyPath() + ": is a symbolic link")) << error->toStdString();
        // "precious" is 8 bytes long, so another size would mean that the file was written to.
        EXPECT_EQ(QFile(target).size(), 8);
        EXPECT_FALSE(QFile::exists(dir.filePath("dangling")));
    }
    {
        SCOPED_TRACE("a folder of another user");
        const QString folder = dir.filePath("theirs");
        // The second argument is the user the store expects as owner. One that differs from this
        // process's makes the folder a stranger's without needing root.
        RecoveryStore store(folder, ::geteuid() + 1);
        const auto error = store.keepNow(withCell(1), QString());
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->contains("belongs to another user")) << error->toStdString();
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath("recovery-1-0.vudi")));
    }
    {
        SCOPED_TRACE("copies left behind: a link to a sound copy, a copy of another user");
        const QString folder = dir.filePath("left");
        ASSERT_TRUE(QDir().mkpath(folder));
        ::chmod(folder.toLocal8Bit().constData(), 0700);
        // Both copies are sound JSON, so the link and the owner are what is left to refuse them
        // for, not their contents.
        writeFile(QDir(elsewhere).filePath("sound.vudi"), animation::animationToJson(withCell(5), target));
        ASSERT_TRUE(QFile::link(QDir(elsewhere).filePath("sound.vudi"), QDir(folder).filePath("recovery-1-0.vudi")));
        const QString foreign = QDir(folder).filePath("recovery-2-0.vudi");
        writeFile(foreign, animation::animationToJson(withCell(6), target));
        // As root the copy can be given to nobody; otherwise the store is
        // told to trust another user, which makes this copy a stranger's.
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(foreign.toLocal8Bit().constData(), 65534, 65534), 0);
        }
        RecoveryStore store(folder, root ? ::geteuid() : ::geteuid() + 1);
        EXPECT_FALSE(store.takeLeftBehind()) << "neither is offered";
        // A refused copy is not this store's to delete, so it stays where it is.
        EXPECT_TRUE(QFile::exists(foreign)) << "and neither is removed";
        // The same copy of this user's own is offered.
        if (root) {
            // Changing nothing but the owner makes the copy acceptable, which shows that the owner
            // was the reason it was passed over. The link is still in the folder and is still
            // skipped.
            ASSERT_EQ(::chown(foreign.toLocal8Bit().constData(), ::geteuid(), ::getegid()), 0);
            const auto left = store.takeLeftBehind();
            ASSERT_TRUE(left);
            EXPECT_EQ(left->animation, withCell(6));
            EXPECT_EQ(left->recordedFile, target);
        }
    }
}
