#pragma once
// The UUCP lock file other serial programs (minicom, picocom, screen, the
// Arduino tools) write and honour for a port: LCK.. and the device's path
// below /dev/ with '/' as '_' (LCK..ttyUSB0, LCK..pts_3), in /run/lock, or
// /var/lock where that is missing, holding the holder's PID as ten
// right-aligned digits and a newline. A lock whose process is gone is stale
// and taken over. The folders are a parameter: tests hand in their own (and
// PANEL_LOCK_DIR names one for the programs they start, or set empty, none
// at all), so that no test writes to the real /run/lock.

#include <memory>
#include <string>
#include <vector>

namespace platform {

// The folders to look in, the first that exists is used; empty: no locking.
std::vector<std::string> defaultLockDirs();

// "LCK..ttyUSB0" for /dev/ttyUSB0; "LCK..pts_3" for /dev/pts/3; a device
// outside /dev/ by its file name.
std::string uucpLockName(const std::string& devicePath);

// The program name of a running process ("minicom"), from /proc; empty
// when it cannot be read.
std::string processName(long pid, const std::string& procDir = "/proc");

// The processes that have `devicePath` open (by their descriptors under
// /proc; only those this user may look at), lowest PID first.
std::vector<long> processesWithOpen(const std::string& devicePath, const std::string& procDir = "/proc");

// Who holds the device, in words, for a message ("process 4242 (minicom)",
// the lock file's holder or a process with it open); empty: nobody seen.
std::string deviceHolder(const std::string& devicePath, const std::vector<std::string>& lockDirs,
                         const std::string& procDir = "/proc");

class UucpLock {
public:
    // Takes the lock for `devicePath` (its canonical path); `shown` names
    // the device in messages. Throws PortError (Busy) naming the holder's
    // PID and program when a live process holds it. Where no folder exists,
    // or none can be written (a system that keeps /run/lock to a group),
    // returns an empty lock: the open goes on without one.
    static UucpLock take(const std::string& devicePath, const std::string& shown, const std::vector<std::string>& dirs);

    UucpLock() = default;
    UucpLock(UucpLock&& other) noexcept;
    UucpLock& operator=(UucpLock&& other) noexcept;
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;
    // Removes the file, if it still holds this process's PID.
    ~UucpLock() { release(); }
    void release();

    bool held() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace platform
