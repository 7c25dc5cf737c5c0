#include "platform/serial/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/serial/serial_port.h"

namespace platform {
namespace {

using Kind = PortError::Kind;

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The PID a lock file holds: ten digits and a newline, or any decimal
// number padded with spaces (older programs); -1 when it holds none.
long lockHolder(const std::string& path) {
    std::ifstream in(path);
    long pid = -1;
    if (!(in >> pid) || pid <= 0) return -1;
    return pid;
}

// The first of `dirs` that exists; empty when none does.
std::string firstDirectory(const std::vector<std::string>& dirs) {
    for (const std::string& d : dirs)
        if (isDirectory(d)) return d;
    return {};
}

bool processAlive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// "process 4242 (minicom)", or without the name when it cannot be read.
std::string processText(long pid, const std::string& procDir = "/proc") {
    const std::string name = processName(pid, procDir);
    return "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

std::string pidText(long pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10ld\n", pid);
    return text;
}

// Writes our PID to a file of our own beside the lock, then links it to the
// lock's name, which fails if someone else has it: the lock is never seen
// half written, and two programs cannot both take it.
bool linkNewLock(const std::string& dir, const std::string& path) {
    const std::string temp = dir + "/LTMP." + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string text = pidText(::getpid());
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    const bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
    ::unlink(temp.c_str());
    return linked;
}

}  // namespace

std::vector<std::string> defaultLockDirs() {
    // Set but empty: no lock files at all (the tests' own ports).
    if (const char* dir = std::getenv("PANEL_LOCK_DIR"))
        return *dir ? std::vector<std::string>{dir} : std::vector<std::string>{};
    return {"/run/lock", "/var/lock"};
}

std::string uucpLockName(const std::string& devicePath) {
    std::string rest = devicePath;
    if (rest.starts_with("/dev/"))
        rest = rest.substr(5);
    else if (const auto slash = rest.rfind('/'); slash != std::string::npos)
        rest = rest.substr(slash + 1);
    for (char& c : rest)
        if (c == '/') c = '_';
    return "LCK.." + rest;
}

std::string processName(long pid, const std::string& procDir) {
    std::ifstream in(procDir + "/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::vector<long> processesWithOpen(const std::string& devicePath, const std::string& procDir) {
    std::vector<long> out;
    std::error_code ec;
    for (const auto& proc : std::filesystem::directory_iterator(procDir, ec)) {
        const std::string pid = proc.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fdEc;
        for (const auto& fd : std::filesystem::directory_iterator(proc.path() / "fd", fdEc)) {
            std::error_code linkEc;
            if (std::filesystem::read_symlink(fd.path(), linkEc) == devicePath) {
                out.push_back(std::stol(pid));
                break;
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string deviceHolder(const std::string& devicePath, const std::vector<std::string>& lockDirs,
                         const std::string& procDir) {
    if (const std::string dir = firstDirectory(lockDirs); !dir.empty()) {
        const long holder = lockHolder(dir + "/" + uucpLockName(devicePath));
        if (holder > 0 && holder != ::getpid() && processAlive(holder)) return processText(holder, procDir);
    }
    for (long pid : processesWithOpen(devicePath, procDir))
        if (pid != ::getpid()) return processText(pid, procDir);
    return {};
}

UucpLock UucpLock::take(const std::string& devicePath, const std::string& shown, const std::vector<std::string>& dirs) {
    UucpLock lock;
    const std::string dir = firstDirectory(dirs);
    if (dir.empty()) return lock;
    const std::string path = dir + "/" + uucpLockName(devicePath);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (linkNewLock(dir, path)) {
            lock.path_ = path;
            return lock;
        }
        if (::access(path.c_str(), F_OK) != 0) return lock;  // the folder is not ours to write: no lock
        const long holder = lockHolder(path);
        if (holder > 0 && holder != ::getpid() && processAlive(holder)) {
            throw PortError(Kind::Busy, shown + ": port busy: " + processText(holder) + " holds its lock file " + path +
                                            "; end that program first");
        }
        // Stale (its process is gone) or unreadable, or our own left over:
        // taken over.
        ::unlink(path.c_str());
    }
    return lock;
}

UucpLock::UucpLock(UucpLock&& other) noexcept : path_(std::exchange(other.path_, {})) {}

UucpLock& UucpLock::operator=(UucpLock&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

void UucpLock::release() {
    if (path_.empty()) return;
    if (lockHolder(path_) == ::getpid()) ::unlink(path_.c_str());
    path_.clear();
}

}  // namespace platform
