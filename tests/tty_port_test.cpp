// TtyPort against pseudo-terminal pairs: the port drives the slave side, the
// test plays the far end on the master. No real serial device is ever opened.

#include "platform/serial/tty_port.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "port_error_kind.h"
#include "pty_pair.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::kindOf;
using testing_support::PtyPair;
using Kind = PortError::Kind;

// A scratch folder that lives as long as the object. The fixture holds one per test, so paths
// built on it cannot collide with another test's files.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer and not
        // a string literal. The path it returns points into tmpl, and path_ takes its own copy
        // before tmpl goes away.
        std::string tmpl = (fs::temp_directory_path() / "tty_port_test.XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        // The error_code overload reports failure through ec instead of throwing, since an
        // exception leaving a destructor would end the whole test run.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    std::string file(const std::string& name, const std::string& contents) const {
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // contents are on disk before the caller gets the path.
        std::ofstream(path_ / name) << contents;
        return (path_ / name).string();
    }

private:
    fs::path path_;
};

// Counts opens of one path, to prove a refused device was never touched.
class OpenWatch {
public:
    // Set this up before the code under test runs, because inotify queues only events that happen
    // after the watch is added. The watch follows the path to the file itself, so opens through a
    // symlink to it count as well.
    explicit OpenWatch(const std::string& path) {
        // Non-blocking mode is what lets opens() drain the queue and stop. A blocking descriptor
        // would hang there when no open had happened.
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) wd_ = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    // False if either step of the constructor failed, because wd_ then stays at -1. Tests assert
    // this first, since a dead watch would report zero opens and prove nothing.
    bool ok() const { return wd_ >= 0; }
    // Returns the running total since construction, not the opens since the last call. Each call
    // drains the queued events and adds them to opens_.
    int opens() {
        // The buffer is read through inotify_event pointers below, so it must carry that type's
        // alignment.
        alignas(inotify_event) char buf[4096];
        while (true) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t off = 0; off < n;) {
                auto* ev = reinterpret_cast<inotify_event*>(buf + off);
                if (ev->mask & IN_OPEN) ++opens_;
                // Events have variable length: a fixed header followed by len bytes of name.
                // Stepping by the header size alone would land inside the name whenever len is not
                // zero.
                off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
        return opens_;
    }

private:
    int fd_ = -1, wd_ = -1, opens_ = 0;
};

// Options whose console list is a file that is never created, so the machine's real list cannot
// make a test's pty look like a console.
TtyPortOptions noConsole(const TempDir& dir) {
    TtyPortOptions o;
    o.consoleActivePath = (dir.path() / "no-console-list").string();
    return o;
}

class TtyPortTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a pty
    // that was not created.
    void SetUp() override { ASSERT_TRUE(pty.ok()) << "cannot create a pty pair"; }
    // googletest builds a new fixture for each test, so the folder and the pty pair are never
    // shared between tests.
    TempDir dir;
    PtyPair pty;
};

// ---- data path ----------------------------------------------------------

TEST_F(TtyPortTest, BytesReachTheFarEndUnalteredInBothDirections) {
    TtyPort port(pty.slave(), noConsole(dir));
    // The port applies its own line settings here, so the raw mode checked below comes from open()
    // and not from the pty's defaults.
    port.open("115200,N,8,1");
    ASSERT_TRUE(port.isOpen());
    EXPECT_EQ(port.deviceName(), pty.slave());

    // Raw mode: no LF->CRLF, no eating of control characters, 8 bits intact.
    const std::string sent("\xff\n\r\x00\x03\x11\x13\x7f\x80\xff", 10);
    // The length is passed explicitly, as it is when building the string, because the fourth byte
    // is NUL and a C string would end there after three bytes.
    port.output(std::span(reinterpret_cast<const std::uint8_t*>(sent.data()), sent.size()));
    port.output(std::uint8_t{0xFF});
    // Ten bytes from the span plus one from the single-byte overload make eleven. Comparing them
    // in one read also shows that the two calls kept their order.
    EXPECT_EQ(pty.read(sent.size() + 1), sent + "\xff");

    // With nothing queued, input() has to return an empty string at once. If it blocked, the test
    // would hang here.
    EXPECT_EQ(port.input(), "") << "nothing was sent to us yet";
    EXPECT_EQ(port.inBufferCount(), 0u);

    const std::string received("ab\r\n\x03\x04\x00\xfe", 8);
    ASSERT_TRUE(pty.write(received));
    // Bytes written to the master may take a moment to show up on the slave, so the count is
    // polled. The two-second limit turns lost bytes into a failed comparison below rather than an
    // endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (port.inBufferCount() < received.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Asking for the count must not consume anything: the input() call that follows still has to
    // return all eight bytes.
    EXPECT_EQ(port.inBufferCount(), received.size());
    EXPECT_EQ(port.input(), received);
    EXPECT_EQ(port.inBufferCount(), 0u);
    EXPECT_EQ(port.input(), "");
}

TEST_F(TtyPortTest, InputBeforeOpenIsDiscarded) {
    // Opened once so the pty accepts master writes into its input queue.
    TtyPort port(pty.slave(), noConsole(dir));
    port.open("9600,N,8,1");
    port.close();
    // Sent while the port is closed, so these bytes are waiting in the tty's queue when it is
    // opened again.
    ASSERT_TRUE(pty.write("stale"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // This second open has to flush what is queued. Without that, the final input() would return
    // "stalenew" instead of "new".
    port.open("9600,N,8,1");
    ASSERT_TRUE(pty.write("new"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(port.input(), "new");
}

TEST_F(TtyPortTest, OutputWaitsForRoomInsteadOfFailingOrDropping) {
    TtyPort port(pty.slave(), noConsole(dir));
    port.open("115200,N,8,1");
    // Far more than a pty buffers, so write() comes back short and then
    // EAGAIN until the far end reads.
    std::vector<std::uint8_t> big(1 << 20);
    // The i / 251 term keeps the pattern from repeating every 256 bytes. Byte 0 is 0 while byte
    // 256 is 1792 + 1 = 1793, which is 1 modulo 256, so a lost or swapped 256-byte block shows up
    // in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 251);

    std::atomic<bool> finished{false};
    std::string error;
    // output() blocks until the far end reads, so it needs a thread of its own while this one
    // plays the far end.
    std::thread writer([&] {
        try {
            port.output(big);
        } catch (const std::exception& e) {
            // An exception leaving a thread function would terminate the process, so its text is
            // kept and checked after the join.
            error = e.what();
        }
        // Set on both paths, after a normal return and after an exception, so the check below
        // notices an early failure as well as an early success.
        finished = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(finished) << "output() returned before the far end made room";
    // Read before joining: the writer can only finish once these bytes are taken, so the opposite
    // order would deadlock.
    const std::string got = pty.read(big.size());
    writer.join();
    // error is a plain string written by the other thread. Reading it is sound only because join()
    // has already returned.
    EXPECT_EQ(error, "");
    // Fatal on purpose, because std::equal below walks big.size() bytes of got and would run past
    // the end of a shorter string.
    ASSERT_EQ(got.size(), big.size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), reinterpret_cast<const std::uint8_t*>(got.data())))
        << "bytes lost or reordered across partial writes";
}

TEST_F(TtyPortTest, HangUpOfTheFarEndIsAnIoErrorNamingTheDevice) {
    TtyPort port(pty.slave(), noConsole(dir));
    port.open("115200,N,8,1");
    // With the master closed the slave is hung up, and the kernel fails writes to it with an I/O
    // error.
    pty.closeMaster();
    std::string message;
    EXPECT_EQ(kindOf([&] { port.output(std::uint8_t{0xFF}); }, &message), Kind::Io);
    EXPECT_NE(message.find(pty.slave()), std::string::npos) << message;
    EXPECT_NE(message.find("while writing"), std::string::npos) << "what failed: " << message;
    // Reading must also raise an error. Returning an empty string would make a dead line look like
    // a quiet one.
    EXPECT_EQ(kindOf([&] { port.input(); }, &message), Kind::Io);
    EXPECT_NE(message.find("while reading"), std::string::npos) << "what failed: " << message;
    // Closing must still work after the hang-up. An exception here would fail the test.
    port.close();
}

// ---- line settings ------------------------------------------------------

struct SettingsCase {
    const char* text;
    // One of the termios B constants, which are codes and need not equal the number of bits per
    // second.
    speed_t speed;
    bool twoStopBits;
};

// Inherits the fixture as well as the parameter, so each settings case runs on its own fresh pty
// pair.
class TtyPortSettingsTest : public TtyPortTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(TtyPortSettingsTest, AppliesRateAndRawModeWithoutFlowControl) {
    const SettingsCase& c = GetParam();
    TtyPort port(pty.slave(), noConsole(dir));
    port.open(c.text);
    // The settings are read back from the terminal itself, so the checks see what the driver kept
    // rather than what the port asked for.
    const termios t = pty.slaveTermios();
    EXPECT_EQ(::cfgetospeed(&t), c.speed);
    EXPECT_EQ(::cfgetispeed(&t), c.speed);
    // CSIZE is a mask over several bits, so the whole field is compared. Testing for CS8 as if it
    // were a single flag would also work on the mask by accident of its bits.
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    // CMSPAR turns parity into mark or space parity. It is checked along with the other two so
    // that no parity variant is left on.
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), 0u);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    // CLOCAL makes the line ignore modem status, so a missing carrier neither blocks an open nor
    // hangs up the port. CREAD, checked next, enables the receiver.
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    // With IXON set the driver would swallow bytes 0x11 and 0x13 as flow control, ICRNL and INLCR
    // would swap line ends, and ISTRIP would cut off the eighth bit.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // Canonical mode would hold input back until a full line had arrived, ECHO would send it back
    // to the far end, and ISIG would turn byte 0x03 into a signal.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // VMIN and VTIME both zero mean that a read returns immediately with whatever is queued, even
    // if that is nothing.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

// A pty carries 8-bit characters only (the kernel forces CS8 and clears
// PARENB), so only 8N framings can be seen to apply on one.
INSTANTIATE_TEST_SUITE_P(Table, TtyPortSettingsTest,
                         ::testing::Values(SettingsCase{"115200,N,8,1", B115200, false},
                                           SettingsCase{"9600,N,8,2", B9600, true},
                                           SettingsCase{"50,N,8,1", B50, false},
                                           SettingsCase{"4000000,N,8,2", B4000000, true}));

TEST_F(TtyPortTest, FramingTheDriverSilentlyIgnoresIsRefused) {
    // tcsetattr reports success on a pty for all of these, yet the line
    // stays 8N: only reading the settings back catches it.
    for (const char* text : {"9600,E,8,1", "9600,O,8,1", "9600,M,8,1", "9600,S,8,1", "9600,N,7,1", "9600,N,5,2"}) {
        // A new port for each framing, so a refusal cannot be explained by state left over from
        // the one before.
        TtyPort port(pty.slave(), noConsole(dir));
        std::string message;
        EXPECT_EQ(kindOf([&] { port.open(text); }, &message), Kind::Settings) << text;
        EXPECT_NE(message.find(text), std::string::npos) << message;
        EXPECT_NE(message.find(pty.slave()), std::string::npos) << message;
        // The message must hold the framing read back from the line as well as the one asked for.
        // None of the requested texts contains ",N,8,", so a match can only come from the former.
        EXPECT_NE(message.find(",N,8,"), std::string::npos) << "should say what the line kept: " << message;
        EXPECT_FALSE(port.isOpen());
    }
    // Each refusal let go of the port again.
    TtyPort port(pty.slave(), noConsole(dir));
    // This open would be turned away as busy if a refused attempt above still held the device.
    EXPECT_NO_THROW(port.open("9600,N,8,1"));
}

TEST_F(TtyPortTest, ARefusedReopenKeepsTheLineAndTheHoldAndNewSettingsApplyAfterAClose) {
    TtyPort port(pty.slave(), noConsole(dir));
    // Differs from the second request in both rate and stop bits, so even a partly applied reopen
    // would show in the checks below.
    port.open("300,N,8,2");
    EXPECT_EQ(kindOf([&] { port.open("115200,N,8,1"); }), Kind::AlreadyOpen);
    termios t = pty.slaveTermios();
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B300));
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    // A separate object probes the hold from outside: it must still meet a busy device after the
    // first port refused its own reopen.
    TtyPort other(pty.slave(), noConsole(dir));
    EXPECT_EQ(kindOf([&] { other.open("115200,N,8,1"); }), Kind::Busy) << "the refused open let go of the device";

    port.close();
    port.open("115200,N,8,1");
    t = pty.slaveTermios();
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B115200));
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
}

TEST_F(TtyPortTest, BadSettingsAreRefusedBeforeTheDeviceIsTouched) {
    OpenWatch watch(pty.slave());
    ASSERT_TRUE(watch.ok());
    // The list covers missing fields, an unknown parity letter, data and stop bits out of range, a
    // zero rate, a trailing comma, and a well-formed rate that has no termios constant.
    for (const char* text : {"", "115200", "115200,N,8", "115200,X,8,1", "115200,N,9,1", "115200,N,8,3", "0,N,8,1",
                             "115200,N,8,1,", "12345,N,8,1"}) {
        TtyPort port(pty.slave(), noConsole(dir));
        std::string message;
        EXPECT_EQ(kindOf([&] { port.open(text); }, &message), Kind::Settings) << text;
        EXPECT_FALSE(port.isOpen());
        // For the unsupported rate the message need only name the rate itself. For the rest it has
        // to quote the whole text.
        const std::string named = std::string(text) == "12345,N,8,1" ? "12345" : text;
        EXPECT_NE(message.find(named), std::string::npos) << message;
    }
    EXPECT_EQ(watch.opens(), 0);

    // Settings come first even when the device could not be opened anyway.
    TtyPort missing((dir.path() / "ttyUSB9").string(), noConsole(dir));
    // Both the settings and the path are bad here, so the kind reported reveals which check runs
    // first.
    EXPECT_EQ(kindOf([&] { missing.open("fast"); }), Kind::Settings);
}

// ---- refusals -----------------------------------------------------------

TEST_F(TtyPortTest, TheSystemConsoleIsNeverOpenedByAnyName) {
    OpenWatch watch(pty.slave());
    ASSERT_TRUE(watch.ok());
    TtyPortOptions options;
    // The pty's name comes second on a line shared with tty0, so the port has to split the line
    // and look beyond the first entry.
    options.consoleActivePath = dir.file("active", "tty0 " + pty.slaveTtyName() + "\n");
    const fs::path link = dir.path() / "panel-port";
    // The link's own name appears nowhere in the list. The port can only recognise the console by
    // working out which device the link leads to.
    fs::create_symlink(pty.slave(), link);

    // path, how the user named it, and how the message must name it
    struct Case {
        std::string path, shownName, named;
    };
    const Case cases[] = {
        {pty.slave(), "", pty.slave()},
        {link.string(), "", link.string() + " (" + pty.slave() + ")"},
        {pty.slave(), "COM1 (" + pty.slave() + ")", "COM1 (" + pty.slave() + ")"},
    };
    for (const Case& c : cases) {
        options.shownName = c.shownName;
        TtyPort port(c.path, options);
        std::string message;
        EXPECT_EQ(kindOf([&] { port.open("115200,N,8,1"); }, &message), Kind::Console) << c.path;
        // Compared as a whole, so the wording is part of what is tested. A symlink is shown with
        // its target in brackets, while a given shownName replaces the path entirely.
        EXPECT_EQ(message, c.named + " is the system console; refusing to drive it");
        EXPECT_FALSE(port.isOpen());
    }
    // Has to be checked before the permitted open below, because the watch keeps one running
    // total.
    EXPECT_EQ(watch.opens(), 0) << "the console was opened before being refused";

    // The watch does see a permitted open, so the zero above means something.
    TtyPort allowed(pty.slave(), noConsole(dir));
    allowed.open("115200,N,8,1");
    // At least one, since the port may open the device more than once during a single open().
    EXPECT_GE(watch.opens(), 1);
}

TEST_F(TtyPortTest, DevConsoleIsRefusedWhateverTheListSays) {
    // Refused on its device number before any open, so this never touches it.
    if (!fs::exists("/dev/console")) GTEST_SKIP() << "no /dev/console here";
    // The console list is absent here, so the refusal cannot have come from it.
    TtyPort port("/dev/console", noConsole(dir));
    std::string message;
    EXPECT_EQ(kindOf([&] { port.open("115200,N,8,1"); }, &message), Kind::Console);
    EXPECT_NE(message.find("/dev/console"), std::string::npos) << message;
}

TEST_F(TtyPortTest, AConsoleListNamingOtherDevicesDoesNotGetInTheWay) {
    TtyPortOptions options;
    // A list that exists and is read but does not hold the pty, unlike the absent list most other
    // tests use.
    options.consoleActivePath = dir.file("active", "tty0\nttyS0\n");
    TtyPort port(pty.slave(), options);
    EXPECT_NO_THROW(port.open("115200,N,8,1"));
}

TEST_F(TtyPortTest, APtyOfAnotherUserIsRefusedWithoutTheDialoutHint) {
    // Only its owner may open a pty: no group would help, so the message
    // must not send the user to the 'dialout' group. Tried as another user,
    // which only root can become here.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to try the pty as another user";
    // Read and write for the owner alone, so the other user is refused whatever mode the pty was
    // created with.
    ASSERT_EQ(::chmod(pty.slave().c_str(), 0600), 0);
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    // Giving up root cannot be undone, so it happens in a child. The parent keeps its rights, and
    // the child sends its result back as text through the pipe.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        // Stays as it is if the child cannot change user, and the checks in the parent then fail
        // on it.
        std::string message = "opened";
        // The group has to change first: once the user ID is no longer root, the process may not
        // switch its group any more.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            TtyPort port(pty.slave(), noConsole(dir));
            kindOf([&] { port.open("115200,N,8,1"); }, &message);
        }
        (void)!::write(result[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(result[1]);
    std::string message;
    char buffer[512];
    // Ends when read() returns 0, which needs every write end closed. The parent has closed its
    // copy above, and the child's goes when it exits.
    for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;) message.append(buffer, std::size_t(n));
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_NE(message.find(pty.slave() + ": permission denied"), std::string::npos) << message;
    EXPECT_NE(message.find("pseudo-terminal"), std::string::npos) << message;
    EXPECT_EQ(message.find("dialout"), std::string::npos) << message;
}

TEST_F(TtyPortTest, ASecondUserOfThePortIsTurnedAwayUntilTheFirstLetsGo) {
    TtyPort first(pty.slave(), noConsole(dir));
    first.open("115200,N,8,1");
    TtyPort second(pty.slave(), noConsole(dir));
    std::string message;
    EXPECT_EQ(kindOf([&] { second.open("115200,N,8,1"); }, &message), Kind::Busy);
    EXPECT_NE(message.find(pty.slave()), std::string::npos) << message;
    EXPECT_FALSE(second.isOpen());

    // The refused attempt must not have weakened the holder's claim.
    TtyPort third(pty.slave(), noConsole(dir));
    // A third attempt after the second was refused shows that cleaning up a failed open does not
    // release the lock of the port that holds it.
    EXPECT_EQ(kindOf([&] { third.open("115200,N,8,1"); }), Kind::Busy);
    // The holder must also still be able to send, not just keep others out.
    first.output(std::uint8_t{0x55});
    EXPECT_EQ(pty.read(1), "\x55");

    first.close();
    // The object that was refused earlier is used again, so a failed open must leave a port fit
    // for another try.
    EXPECT_NO_THROW(second.open("115200,N,8,1"));
}

TEST_F(TtyPortTest, MissingAndNonSerialPathsAreNamedWithTheReason) {
    const std::string regular = dir.file("notes.txt", "hello");
    const std::string missing = (dir.path() / "ttyUSB9").string();
    struct Case {
        std::string path;
        Kind kind;
        const char* reason;
        // The empty default lets the rows without a COM name leave this field out.
        std::string shownName = {};  // as a COM name is shown: the name, and the path it stands for
    };
    const Case cases[] = {
        {missing, Kind::NotFound, "no such device"},
        {(dir.path() / "nodir" / "ttyUSB0").string(), Kind::NotFound, "no such device"},
        {dir.path().string(), Kind::NotSerial, "is not a serial device"},
        {regular, Kind::NotSerial, "is not a serial device"},
        {"/dev/null", Kind::NotSerial, "is not a serial device"},  // a char device, but no tty
        {missing, Kind::NotFound, "no such device", "COM99 (" + missing + ")"},
        {"/dev/null", Kind::NotSerial, "is not a serial device", "COM99 (/dev/null)"},
    };
    for (const Case& c : cases) {
        TtyPortOptions options = noConsole(dir);
        options.shownName = c.shownName;
        TtyPort port(c.path, options);
        std::string message;
        EXPECT_EQ(kindOf([&] { port.open("115200,N,8,1"); }, &message), c.kind) << c.path;
        // The message must begin with the shown name where there is one, otherwise with the path
        // exactly as it was given.
        const std::string shown = c.shownName.empty() ? c.path : c.shownName;
        EXPECT_TRUE(message.starts_with(shown)) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_FALSE(port.isOpen());
    }
}

// ---- modem lines --------------------------------------------------------

TEST_F(TtyPortTest, APtyHasNoModemLinesAndSaysSo) {
    TtyPort port(pty.slave(), noConsole(dir));
    port.open("115200,N,8,1");
    // Written bytes first: the wait for the transmitter must not be what fails.
    port.output(std::uint8_t{0xFF});
    // The second round shows that a failed request leaves nothing behind that would change the
    // answer to the next one.
    for (int round = 0; round < 2; ++round) {
        // Both setters have the same signature, so one loop can call them through member pointers,
        // raising and then lowering each line.
        for (auto set : {&TtyPort::setRts, &TtyPort::setDtr}) {
            for (bool level : {true, false}) {
                std::string message;
                EXPECT_EQ(kindOf([&] { (port.*set)(level); }, &message), Kind::NoModemLines);
                EXPECT_NE(message.find(pty.slave()), std::string::npos) << message;
                EXPECT_NE(message.find("RTS/DTR"), std::string::npos) << message;
            }
        }
    }
    // A missing modem line is an error of that call alone: the port stays open, and the byte sent
    // before it still arrives.
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(pty.read(1), "\xff");
}

// ---- closing ------------------------------------------------------------
// What every call does on a closed port is part of the contract all
// backends keep: serial_port_contract_test.cpp.

TEST_F(TtyPortTest, DestroyingAnOpenPortReleasesIt) {
    {
        TtyPort port(pty.slave(), noConsole(dir));
        port.open("115200,N,8,1");
    }
    // Opening the same device again works only if the destructor released it, since close() was
    // never called.
    TtyPort again(pty.slave(), noConsole(dir));
    EXPECT_NO_THROW(again.open("115200,N,8,1"));
}

}  // namespace
}  // namespace platform
