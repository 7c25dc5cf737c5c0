#include "platform/serial/tty_device.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/serial/port_names.h"
#include "platform/serial/port_texts.h"
#include "platform/serial/serial_port.h"
#include "platform/serial/tty_sysfs.h"

namespace platform {
namespace {

using Kind = PortError::Kind;

// The kernel's "ioctl not implemented by this driver"; it normally reaches us
// as ENOTTY, but a few drivers have leaked it through.
constexpr int kENoIoctlCmd = 515;

bool isIoError(int err) { return err == EIO || err == ENXIO || err == ENODEV; }
bool isUnsupportedIoctl(int err) { return err == ENOTTY || err == EINVAL || err == kENoIoctlCmd; }

// A Unix98 pty slave (136..143) or a legacy BSD one (3): no sysfs device.
bool isPtyMajor(unsigned int m) { return (m >= 136 && m <= 143) || m == 3; }

std::string busyMessage(const std::string& dev) { return dev + ": port busy (another program is using it)"; }

// What to do about a device this user may not open: the 'dialout' group
// only where that is the device's group. A pty belongs to the user who
// opened its master; a group can give no access to it.
std::string permissionMessage(const std::string& dev) {
    struct stat st {};
    if (::stat(dev.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
        if (isPtyMajor(major(st.st_rdev)))
            return dev + ": permission denied (a pseudo-terminal of another user's; only its owner can open it)";
        const group* g = ::getgrgid(st.st_gid);
        const std::string name = g ? g->gr_name : std::to_string(st.st_gid);
        if (name != "dialout")
            return dev + ": permission denied (the device's group is '" + name +
                   "': add your user to it, then log in again)";
    }
    return dev + ": permission denied; " + kDialoutHint;
}

// `doing` is what the port was doing ("writing", "reading"): a program that
// only sends must not be told that a read failed.
PortError errorFor(const std::string& dev, const char* doing, int err) {
    if (isIoError(err)) return deviceUnpluggedError(dev, doing);
    switch (err) {
        case ENOENT:
        case ENOTDIR: return PortError(Kind::NotFound, dev + ": no such device");
        case EACCES:
        case EPERM: return PortError(Kind::Permission, permissionMessage(dev));
        case EBUSY: return PortError(Kind::Busy, busyMessage(dev));
        case EISDIR:
        case ENOTTY: return PortError(Kind::NotSerial, dev + " is not a serial device");
        default: {
            std::string reason = std::strerror(err);
            if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
            return PortError(Kind::Other, dev + ": " + reason + " while " + doing);
        }
    }
}

struct Rate {
    int baud;
    speed_t speed;
};
constexpr Rate kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

speed_t speedConstant(int baud) {
    for (const Rate& r : kRates)
        if (r.baud == baud) return r.speed;
    return B0;
}

// The settings text a termios actually stands for, to show what a driver
// kept when it refused part of a request.
std::string describe(const termios& t) {
    std::string baud = "?";
    for (const Rate& r : kRates)
        if (r.speed == ::cfgetospeed(&t)) baud = std::to_string(r.baud);
    char parity = 'N';
    if (t.c_cflag & PARENB) {
        if (t.c_cflag & CMSPAR)
            parity = (t.c_cflag & PARODD) ? 'M' : 'S';
        else
            parity = (t.c_cflag & PARODD) ? 'O' : 'E';
    }
    int bits = 8;
    switch (t.c_cflag & CSIZE) {
        case CS5: bits = 5; break;
        case CS6: bits = 6; break;
        case CS7: bits = 7; break;
        default: break;
    }
    return baud + "," + parity + "," + std::to_string(bits) + "," + ((t.c_cflag & CSTOPB) ? "2" : "1");
}

tcflag_t sizeFlag(int dataBits) {
    switch (dataBits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

tcflag_t parityFlags(char parity) {
    switch (parity) {
        case 'E': return PARENB;
        case 'O': return PARENB | PARODD;
        // Stick parity: the parity bit is held at mark (1) or space (0).
        case 'M': return PARENB | CMSPAR | PARODD;
        case 'S': return PARENB | CMSPAR;
        default: return 0;
    }
}

constexpr tcflag_t kFramingMask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

std::string canonicalPath(const std::string& path, int& err) {
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf) == nullptr) {
        err = errno;
        return {};
    }
    err = 0;
    return buf;
}

// Closes the descriptor unless open() gets to the end.
struct FdGuard {
    int fd;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

}  // namespace

TtyDevice::TtyDevice(std::string device, TtyDeviceOptions options)
    : path_(std::move(device)),
      device_(options.shownName.empty() ? path_ : options.shownName),
      options_(std::move(options)) {}

TtyDevice::~TtyDevice() { close(); }

void TtyDevice::fail(const char* what, int err) { throw errorFor(device_, what, err); }

void TtyDevice::open(const SerialSettings& settings, const std::string& settingsText) {
    const speed_t speed = speedConstant(settings.baud);
    if (speed == B0)
        throw PortError(Kind::Settings, device_ + ": the baud rate " + std::to_string(settings.baud) +
                                            " is not one this system can set (e.g. 9600, 19200, 115200)");
    close();
    int err = 0;
    const std::string canonical = canonicalPath(path_, err);
    if (err != 0) fail("resolving the path", err);
    struct stat st {};
    if (::stat(canonical.c_str(), &st) != 0) fail("examining the device", errno);

    // Driving the panel's clock pulses down the console's line would spray
    // 0xFF over the kernel's log and whatever login runs there, so the
    // console is never even opened.
    for (const std::string& console : consoleDevices(options_.consoleActivePath)) {
        int cerr = 0;
        std::string consoleCanonical = canonicalPath(console, cerr);
        if (cerr != 0) consoleCanonical = console;
        struct stat cst {};
        const bool sameNode = S_ISCHR(st.st_mode) && ::stat(consoleCanonical.c_str(), &cst) == 0 &&
                              S_ISCHR(cst.st_mode) && cst.st_rdev == st.st_rdev;
        if (consoleCanonical == canonical || sameNode) {
            std::string shown = device_;
            if (canonical != path_) shown += " (" + canonical + ")";
            throw PortError(Kind::Console, shown + " is the system console; refusing to drive it");
        }
    }
    // /dev/console (5:1) is the console whatever the list names.
    if (S_ISCHR(st.st_mode) && major(st.st_rdev) == 5 && minor(st.st_rdev) == 1)
        throw PortError(Kind::Console, device_ + " is the system console; refusing to drive it");
    if (!S_ISCHR(st.st_mode)) throw PortError(Kind::NotSerial, device_ + " is not a serial device");

    // Other serial programs (minicom, picocom, screen) lock the port with a
    // UUCP lock file and honour one: a live holder is named and refused
    // before the device is opened (opening it would raise its lines).
    UucpLock lock = UucpLock::take(canonical, device_, options_.lockDirs);

    // O_NONBLOCK both so that open does not wait for carrier and so that
    // output can be bounded by a timeout instead of hanging on a dead UART.
    FdGuard fd{::open(canonical.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
    if (fd.fd < 0) fail("opening", errno);
    if (!::isatty(fd.fd)) throw PortError(Kind::NotSerial, device_ + " is not a serial device");

    // flock is what cooperating programs, and root, respect; TIOCEXCL keeps
    // out every other opener except root. The lock comes first: the
    // exclusive flag belongs to the whole tty, so a loser that set or
    // cleared it would change the holder's protection.
    if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) throw PortError(Kind::Busy, busyMessage(device_));
        fail("locking", errno);
    }
    if (::ioctl(fd.fd, TIOCEXCL) != 0) fail("claiming exclusive use", errno);
    // From here on, leaving early must also drop exclusive use, or the tty
    // would stay closed to everyone while another descriptor holds it.
    struct ExclGuard {
        const int& fd;
        ~ExclGuard() {
            if (fd >= 0) ::ioctl(fd, TIOCNXCL);
        }
    } exclGuard{fd.fd};

    termios tio{};
    if (::tcgetattr(fd.fd, &tio) != 0) fail("reading the line settings", errno);
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cflag &= ~kFramingMask;
    tio.c_cflag |= CLOCAL | CREAD | sizeFlag(settings.dataBits) | parityFlags(settings.parity);
    if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd.fd, TCSANOW, &tio) != 0) fail("applying the line settings", errno);

    // tcsetattr succeeds when any part of the request took; a driver that
    // cannot do the rate or framing silently keeps its own.
    termios back{};
    if (::tcgetattr(fd.fd, &back) != 0) fail("reading the line settings", errno);
    if (::cfgetospeed(&back) != speed || (back.c_cflag & kFramingMask) != (tio.c_cflag & kFramingMask) ||
        (back.c_iflag & (IXON | IXOFF | IXANY)) != 0 || (back.c_lflag & (ICANON | ECHO | ISIG)) != 0)
        throw PortError(Kind::Settings, device_ + ": the device did not accept the settings \"" + settingsText +
                                            "\"; it keeps \"" + describe(back) + "\"" +
                                            ((back.c_cflag & CRTSCTS) ? " with hardware flow control" : ""));

    // Whatever arrived before we owned the line belongs to someone else.
    ::tcflush(fd.fd, TCIFLUSH);

    driver_ = isPtyMajor(major(st.st_rdev))
                  ? TtyDriver{"pty", DriverBus::Pty}
                  : lookupTtyDriver(options_.sysClassTty, ttyNameOf(canonical),
                                    DeviceNumber{major(st.st_rdev), minor(st.st_rdev)}, options_.sysDevChar);
    fd_ = fd.release();
    lock_ = std::move(lock);
}

void TtyDevice::close() {
    if (fd_ < 0) return;
    // The panel must not see clock pulses after the program has let go.
    ::tcflush(fd_, TCOFLUSH);
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    lock_.release();
    fd_ = -1;
}

void TtyDevice::setModemLine(ModemLine line, bool asserted) {
    int bits = line == ModemLine::Rts ? TIOCM_RTS : TIOCM_DTR;
    if (::ioctl(fd_, asserted ? TIOCMBIS : TIOCMBIC, &bits) == 0) return;
    const int e = errno;
    if (isUnsupportedIoctl(e))
        throw PortError(Kind::NoModemLines, device_ +
                                                ": this device has no modem control lines (RTS/DTR); "
                                                "is it a pseudo-terminal?");
    fail(asserted ? "raising a modem line" : "lowering a modem line", e);
}

void TtyDevice::write(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        const int e = n < 0 ? errno : EAGAIN;
        if (e == EINTR) continue;
        if (e != EAGAIN && e != EWOULDBLOCK) fail("writing", e);
        pollfd p{fd_, POLLOUT, 0};
        int r;
        do r = ::poll(&p, 1, static_cast<int>(kWriteTimeout / kMillisecond));
        while (r < 0 && errno == EINTR);
        if (r < 0) fail("waiting to write", errno);
        if (r == 0) throw writeTimedOutError(device_);
        // POLLERR/POLLHUP fall through to write(), which reports the cause.
    }
}

void TtyDevice::drain() {
    while (::tcdrain(fd_) != 0) {
        if (errno != EINTR) fail("waiting for the transmitter", errno);
    }
}

std::optional<std::size_t> TtyDevice::queuedForOutput() {
    while (true) {
        int queued = 0;
        if (::ioctl(fd_, TIOCOUTQ, &queued) == 0) return static_cast<std::size_t>(std::max(queued, 0));
        const int e = errno;
        if (e == EINTR) continue;
        if (isUnsupportedIoctl(e)) return std::nullopt;
        fail("counting the bytes queued for output", e);
    }
}

std::optional<bool> TtyDevice::transmitterEmpty() {
    while (true) {
        unsigned int lsr = 0;
        if (::ioctl(fd_, TIOCSERGETLSR, &lsr) == 0) return (lsr & TIOCSER_TEMT) != 0;
        const int e = errno;
        if (e == EINTR) continue;
        if (isUnsupportedIoctl(e)) return std::nullopt;
        fail("waiting for the transmitter", e);
    }
}

std::string TtyDevice::read(std::size_t most) {
    std::string out;
    char buf[4096];
    while (out.size() < most) {
        const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, most - out.size()));
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) {
            // With VMIN and VTIME at 0 an empty read is normal; only a hung
            // up tty (USB adapter pulled, far end of a pty gone) says so on
            // poll.
            pollfd p{fd_, POLLIN, 0};
            if (out.empty() && ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
                fail("reading", EIO);
            break;
        }
        const int e = errno;
        if (e == EINTR) continue;
        if (e == EAGAIN || e == EWOULDBLOCK) break;
        fail("reading", e);
    }
    return out;
}

std::size_t TtyDevice::readable() {
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) fail("counting received bytes", errno);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace platform
