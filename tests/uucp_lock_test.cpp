// The UUCP lock file a tty port writes and honours, on pty pairs with a lock
// folder of the test's own (never /run/lock).

#include "platform/serial/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/serial/tty_port.h"
#include "pty_pair.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Returns the file byte for byte, including the final newline, which the lock format checks rely
// on. A file that cannot be opened gives an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lock file's text for a PID: 1234 becomes six spaces, the four digits and a newline.
std::string tenDigits(long pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10ld\n", pid);
    return text;
}

// A PID no process has: a child that has ended and been reaped.
long deadPid() {
    // The child must be reaped as well as ended. Until waitpid collects it, it remains a zombie
    // whose PID still exists.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

class UucpLockTest : public ::testing::Test {
protected:
    // The ASSERT macros return from the function they stand in, so this setup cannot live in the
    // constructor.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "uucp_lock.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        ASSERT_TRUE(pty.ok());
        // Needs both the folder and the pty's name, so it comes last.
        lockFile = dir / uucpLockName(pty.slave());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    TtyPortOptions options() const {
        TtyPortOptions o;
        // The missing folder comes first, so each test using these options unchanged also checks
        // that the port passes over it to the next one.
        o.lockDirs = {(dir / "missing").string(), dir.string()};  // the first that exists
        o.consoleActivePath = (dir / "no-console").string();
        return o;
    }
    fs::path dir, lockFile;
    testing_support::PtyPair pty;
};

TEST(UucpLockName, TheDevicesPathBelowDevWithSlashesAsUnderscores) {
    // Slashes below /dev become underscores, so /dev/pts/3 gives pts_3. A path outside /dev keeps
    // only its last part: /tmp/ttyV0 gives ttyV0, not tmp_ttyV0.
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/ttyUSB0", "LCK..ttyUSB0"}, {"/dev/ttyS1", "LCK..ttyS1"},
        {"/dev/pts/3", "LCK..pts_3"},     {"/dev/serial/by-id/usb-x", "LCK..serial_by-id_usb-x"},
        {"/tmp/ttyV0", "LCK..ttyV0"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(uucpLockName(path), name) << path;
}

TEST_F(UucpLockTest, WrittenAtOpenWithTheProcessIdAndGoneAfterClose) {
    TtyPort port(pty.slave(), options());
    port.open("9600,N,8,1");
    ASSERT_TRUE(fs::exists(lockFile)) << lockFile;
    // The PID must be this process's own, since other programs use it to tell whether the holder
    // is still alive.
    EXPECT_EQ(readFile(lockFile), tenDigits(::getpid())) << "ten right-aligned digits and a newline";
    port.close();
    EXPECT_FALSE(fs::exists(lockFile));
    // Opened again, it is written again; a port destroyed open lets go too.
    {
        TtyPort again(pty.slave(), options());
        again.open("9600,N,8,1");
        EXPECT_TRUE(fs::exists(lockFile));
    }
    EXPECT_FALSE(fs::exists(lockFile));
    // Checks the whole folder and not just the lock's name, so a leftover under another name would
    // be noticed too.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0) << "no temporary file left";
}

TEST_F(UucpLockTest, ALiveHolderIsRefusedByPidAndNameAStaleOneTakenOver) {
    // The parent process serves as the live holder: it is certain to be a different process and is
    // still there while the test runs.
    struct Case {
        const char* what;
        std::string contents;
        bool refused;
    } cases[] = {
        {"a live holder", tenDigits(::getppid()), true},
        {"a live holder written by an older program (no padding)", std::to_string(::getppid()) + "\n", true},
        {"a holder that has ended", tenDigits(deadPid()), false},
        {"a file holding no number", "garbage\n", false},
        {"this very process, left over", tenDigits(::getpid()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary stream closes at the end of the statement, so the lock is complete before
        // the port looks at it.
        std::ofstream(lockFile) << c.contents;
        TtyPort port(pty.slave(), options());
        if (c.refused) {
            try {
                port.open("9600,N,8,1");
                // Reached only if open() did not throw, in which case no catch block would run to
                // check anything.
                ADD_FAILURE() << "opened";
            } catch (const PortError& e) {
                EXPECT_EQ(e.kind(), PortError::Kind::Busy);
                const std::string m = e.what();
                EXPECT_NE(m.find(pty.slave() + ": port busy"), std::string::npos) << m;
                EXPECT_NE(m.find("process " + std::to_string(::getppid())), std::string::npos) << m;
                const std::string name = processName(::getppid());
                // With an empty name the next check would look for "()" and say nothing useful
                // about the holder.
                ASSERT_FALSE(name.empty());
                EXPECT_NE(m.find("(" + name + ")"), std::string::npos) << m;
                EXPECT_NE(m.find(lockFile.string()), std::string::npos) << m;
            }
            EXPECT_FALSE(port.isOpen());
            // A refused port must neither rewrite nor delete a lock that belongs to someone else.
            EXPECT_EQ(readFile(lockFile), c.contents) << "the holder's lock stays as it was";
        } else {
            port.open("9600,N,8,1");
            EXPECT_EQ(readFile(lockFile), tenDigits(::getpid()));
            port.close();
            EXPECT_FALSE(fs::exists(lockFile));
        }
        // The refused cases leave their file in place, so it is cleared for the next row. Where
        // close() has already removed it, this does nothing.
        fs::remove(lockFile);
    }
}

TEST_F(UucpLockTest, NoLockFolderOrNoneToWriteOpensWithoutALock) {
    TtyPortOptions o = options();
    o.lockDirs = {(dir / "missing").string()};
    TtyPort port(pty.slave(), o);
    port.open("9600,N,8,1");
    EXPECT_TRUE(port.isOpen());
    // The missing folder would lie inside dir, so a count of zero also shows that the port did not
    // create it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
    port.close();
    // An empty list is a separate case from a list whose folders do not exist, and it too must not
    // stop the open.
    o.lockDirs = {};
    TtyPort unlocked(pty.slave(), o);
    EXPECT_NO_THROW(unlocked.open("9600,N,8,1"));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Before libftdi takes a chip from its serial driver, whoever has its
// ttyUSB is named: by the lock file, or by the open descriptor.
TEST_F(UucpLockTest, WhoHoldsADeviceIsFoundByItsLockOrItsOpenDescriptor) {
    const std::vector<std::string> dirs = {dir.string()};
    // This process has the pty open: found, but never named as a holder of
    // its own.
    const int fd = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The plain search includes the caller's own process, whereas deviceHolder leaves it out. The
    // two checks below pin down that difference.
    const std::vector<long> withOurs = processesWithOpen(pty.slave());
    EXPECT_NE(std::find(withOurs.begin(), withOurs.end(), long(::getpid())), withOurs.end());
    EXPECT_EQ(deviceHolder(pty.slave(), dirs), "") << "only this process has it";
    ::close(fd);
    // A live lock names its holder.
    std::ofstream(lockFile) << tenDigits(::getppid());
    // The parent is known only from the lock file here, so this answer comes from the lock and not
    // from a descriptor.
    EXPECT_EQ(deviceHolder(pty.slave(), dirs),
              "process " + std::to_string(::getppid()) + " (" + processName(::getppid()) + ")");
    // A child that holds the device open is named by its descriptor.
    fs::remove(lockFile);
    // The pipe lets the child report that it has the device open. Searching any sooner could miss
    // its descriptor.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Opened directly rather than through a TtyPort, so no lock file is written and only the
        // descriptor can give the child away.
        const int held = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
        char c = held >= 0 ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child has tried its open, and the byte tells whether that worked.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(deviceHolder(pty.slave(), dirs), "process " + std::to_string(child) + " (" + processName(child) + ")");
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The child has been killed and reaped by now, so its descriptors are closed and no holder is
    // left to name.
    EXPECT_EQ(deviceHolder(pty.slave(), dirs), "");
}

}  // namespace
}  // namespace platform
