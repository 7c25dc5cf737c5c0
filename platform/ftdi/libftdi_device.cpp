#include "platform/ftdi/libftdi_device.h"

#include <ftdi.h>
#include <libusb.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

#include "platform/ftdi/ftdi_bitbang_clock.h"
#include "platform/serial/port_texts.h"
#include "platform/serial/uucp_lock.h"

namespace platform {
namespace {

using Kind = PortError::Kind;
using SteadyTime = std::chrono::steady_clock;

const char* const kUdevHint =
    "allow your user to use it with a udev rule: a file /etc/udev/rules.d/99-ftdi.rules with the line "
    "SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"0403\", MODE=\"0660\", GROUP=\"plugdev\" "
    "(then run 'sudo udevadm control --reload', replug the adapter, and be in the plugdev group)";

// A wait for a transfer sleeps in libusb's event handling this long at a time.
constexpr long kEventWaitUs = 100'000;
// The largest buffer of the FTDI chips (the FT2232H's); the states in it
// leave before the chip goes back to its UART.
constexpr int kLargestChipBuffer = 4096;
// The slowest tick the close waits for, before a clock is set.
constexpr double kSlowestTicks = 1000;

struct FtdiContext {
    ftdi_context* ctx = ftdi_new();
    ~FtdiContext() {
        if (ctx) ftdi_free(ctx);
    }
    FtdiContext() = default;
    FtdiContext(const FtdiContext&) = delete;
    FtdiContext& operator=(const FtdiContext&) = delete;
};

struct DeviceList {
    ftdi_device_list* head = nullptr;
    ~DeviceList() {
        if (head) ftdi_list_free(&head);
    }
};

std::string chipName(const libusb_device_descriptor& d) {
    switch (d.bcdDevice) {
        case 0x200: return d.iSerialNumber == 0 ? "FT232BM" : "FT8U232AM";
        case 0x400: return "FT232BM";
        case 0x500: return "FT2232C";
        case 0x600: return "FT232R";
        case 0x700: return "FT2232H";
        case 0x800: return "FT4232H";
        case 0x900: return "FT232H";
        case 0x1000: return "FT-X";
        default: return "FTDI chip";
    }
}

std::string whereOf(libusb_device* dev) {
    return "USB bus " + std::to_string(libusb_get_bus_number(dev)) + ", device " +
           std::to_string(libusb_get_device_address(dev));
}

// The ttyUSB nodes the kernel's serial driver made for the device's
// interfaces, from its sysfs folder (/sys/bus/usb/devices/BUS-PORTS:C.I/ttyUSBn).
std::vector<std::string> ttysOf(libusb_device* dev) {
    std::uint8_t ports[8];
    const int n = libusb_get_port_numbers(dev, ports, sizeof ports);
    if (n <= 0) return {};
    std::string path = std::to_string(libusb_get_bus_number(dev)) + "-";
    for (int i = 0; i < n; ++i) path += (i ? "." : "") + std::to_string(ports[i]);
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& iface : std::filesystem::directory_iterator("/sys/bus/usb/devices", ec)) {
        const std::string name = iface.path().filename().string();
        if (!name.starts_with(path + ":")) continue;
        std::error_code inner;
        for (const auto& entry : std::filesystem::directory_iterator(iface.path(), inner)) {
            const std::string tty = entry.path().filename().string();
            if (tty.starts_with("ttyUSB")) out.push_back("/dev/" + tty);
        }
    }
    return out;
}

bool hasHighSpeedClock(ftdi_chip_type type) { return type == TYPE_2232H || type == TYPE_4232H || type == TYPE_232H; }

// The device's serial number, or nullopt when it cannot be read.
std::optional<std::string> serialOf(ftdi_context* ctx, libusb_device* dev) {
    libusb_device_descriptor desc{};
    if (libusb_get_device_descriptor(dev, &desc) != 0) return std::nullopt;
    if (desc.iSerialNumber == 0) return std::string();
    char serial[128] = {};
    if (ftdi_usb_get_strings(ctx, dev, nullptr, 0, nullptr, 0, serial, sizeof serial) != 0) return std::nullopt;
    return std::string(serial);
}

}  // namespace

std::vector<FtdiDeviceInfo> findFtdiDevices() {
    FtdiContext context;
    if (!context.ctx) return {};
    DeviceList list;
    if (ftdi_usb_find_all(context.ctx, &list.head, 0, 0) <= 0) return {};
    std::vector<FtdiDeviceInfo> out;
    for (ftdi_device_list* d = list.head; d; d = d->next) {
        FtdiDeviceInfo info;
        info.bus = libusb_get_bus_number(d->dev);
        info.address = libusb_get_device_address(d->dev);
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(d->dev, &desc) == 0) info.chip = chipName(desc);
        char manufacturer[128] = {}, description[128] = {}, serial[128] = {};
        // A string the device does not have is not asked for: that fails too.
        const int rc = ftdi_usb_get_strings(context.ctx, d->dev, desc.iManufacturer ? manufacturer : nullptr,
                                            sizeof manufacturer, desc.iProduct ? description : nullptr,
                                            sizeof description, desc.iSerialNumber ? serial : nullptr, sizeof serial);
        info.readable = rc == 0;
        info.manufacturer = manufacturer;
        info.description = description;
        info.serial = serial;
        out.push_back(std::move(info));
    }
    return out;
}

PortError ftdiOpenError(const std::string& port, const std::string& where, int ftdiCode, int libusbCode) {
    const std::string device = port + ": the FTDI device (" + where + ")";
    switch (ftdiCode) {
        case -4:  // libusb_open() failed
            switch (libusbCode) {
                case LIBUSB_ERROR_ACCESS:
                    return PortError(Kind::Permission, device + ": permission denied; " + kUdevHint);
                case LIBUSB_ERROR_NO_DEVICE: return PortError(Kind::NotFound, device + " was unplugged");
                case LIBUSB_ERROR_BUSY: return PortError(Kind::Busy, device + " is busy (another program is using it)");
                default:
                    return PortError(Kind::Other, device + " cannot be opened (" +
                                                      libusb_error_name(libusbCode ? libusbCode : LIBUSB_ERROR_OTHER) +
                                                      ")");
            }
        case -8:  // the kernel driver could not be detached for want of permission
            return PortError(Kind::Permission,
                             device + ": permission denied taking it from the kernel's serial driver; " + kUdevHint);
        case -3:  // the configuration could not be set
        case -5:  // the interface could not be claimed
            return PortError(Kind::Busy, device +
                                             " is in use: another program has it, or the kernel's serial driver "
                                             "(ftdi_sio) could not be detached from it; close what uses its "
                                             "/dev/ttyUSB*, or unload the driver with 'sudo modprobe -r ftdi_sio'");
        case -6: return PortError(Kind::Io, device + " did not answer a reset; replug it");
        case -7: return PortError(Kind::Io, device + " did not take a baud rate; replug it");
        default:
            return PortError(Kind::Other,
                             device + " cannot be opened (libftdi error " + std::to_string(ftdiCode) + ")");
    }
}

struct LibFtdiDevice::Session {
    struct Transfer {
        std::vector<std::uint8_t> states;  // libusb reads from here until the transfer completes
        ftdi_transfer_control* control = nullptr;
    };

    FtdiContext context;
    std::string where;
    double ticksPerSecond = 0;
    std::deque<Transfer> inFlight;
    std::size_t inFlightStates = 0;

    ~Session() { cancelAll(); }

    // Takes the oldest transfer off the list once it has completed; throws
    // what went wrong with it.
    void finishOldest(const std::string& device) {
        Transfer t = std::move(inFlight.front());
        inFlight.pop_front();
        inFlightStates -= t.states.size();
        const int status = t.control->transfer ? t.control->transfer->status : LIBUSB_TRANSFER_COMPLETED;
        const int sent = ftdi_transfer_data_done(t.control);  // completed already: this only frees it
        if (sent == static_cast<int>(t.states.size())) return;
        if (status == LIBUSB_TRANSFER_NO_DEVICE) throw deviceUnpluggedError(device, "writing");
        if (status == LIBUSB_TRANSFER_TIMED_OUT) throw writeTimedOutError(device);
        throw PortError(Kind::Io, device + ": a USB write to the chip failed");
    }

    void cancelAll() {
        timeval wait{0, kEventWaitUs};
        for (Transfer& t : inFlight) ftdi_transfer_data_cancel(t.control, &wait);
        inFlight.clear();
        inFlightStates = 0;
    }
};

LibFtdiDevice::LibFtdiDevice(std::string serial) : serial_(std::move(serial)) {}

LibFtdiDevice::~LibFtdiDevice() { close(); }

BitBangChip LibFtdiDevice::open(std::uint8_t outputs, std::uint8_t idle) {
    close();
    auto s = std::make_unique<Session>();
    ftdi_context* ctx = s->context.ctx;
    if (!ctx) throw PortError(Kind::Other, name() + ": cannot start libusb, so no FTDI device can be found");
    // The kernel's serial driver is taken off the chip while we hold it and
    // put back when we let go: /dev/ttyUSBn is gone meanwhile.
    ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;

    DeviceList list;
    const int found = ftdi_usb_find_all(ctx, &list.head, 0, 0);
    if (found < 0)
        throw PortError(Kind::Other, name() + ": cannot search the USB buses (" + ftdi_get_error_string(ctx) + ")");
    if (found == 0) throw PortError(Kind::NotFound, name() + ": no FTDI device found; is the adapter plugged in?");
    libusb_device* chosen = nullptr;
    int unreadable = 0;
    for (ftdi_device_list* d = list.head; d && !chosen; d = d->next) {
        if (serial_.empty()) {
            chosen = d->dev;
            break;
        }
        const std::optional<std::string> serial = serialOf(ctx, d->dev);
        if (!serial) ++unreadable;
        if (serial == serial_) chosen = d->dev;
    }
    if (!chosen) {
        std::string message = name() + ": no FTDI device found with serial number " + serial_;
        if (unreadable > 0)
            message +=
                "; " + std::to_string(unreadable) + " FTDI device(s) could not be read (no permission); " + kUdevHint;
        throw PortError(unreadable > 0 ? Kind::Permission : Kind::NotFound, message);
    }
    s->where = whereOf(chosen);
    // libftdi takes the chip from its serial driver without a word, even
    // from a program that has its ttyUSB open: refused here, naming it.
    for (const std::string& tty : ttysOf(chosen)) {
        const std::string holder = deviceHolder(tty, defaultLockDirs());
        if (!holder.empty())
            throw PortError(Kind::Busy, name() + ": the FTDI device (" + s->where + ") is in use as " + tty + " by " +
                                            holder + "; end that program first");
    }
    if (const int rc = ftdi_usb_open_dev(ctx, chosen); rc < 0) {
        int libusbCode = 0;
        if (rc == -4) {
            // libftdi does not say why libusb_open() failed; asking again does.
            libusb_device_handle* handle = nullptr;
            libusbCode = libusb_open(chosen, &handle);
            if (libusbCode == 0) libusb_close(handle);
        }
        throw ftdiOpenError(name(), s->where, rc, libusbCode);
    }
    const std::string device = name() + " (" + s->where + ")";
    // From here on, leaving early lets go of the USB interface too.
    struct Release {
        ftdi_context* ctx;
        bool armed = true;
        ~Release() {
            if (armed) ftdi_usb_close(ctx);
        }
    } release{ctx};

    if (ctx->type == TYPE_AM) throw PortError(Kind::NotSerial, device + ": this chip (FT8U232AM) has no bit-bang mode");
    BitBangChip chip;
    chip.highSpeedClock = hasHighSpeedClock(ctx->type);
    libusb_device_descriptor desc{};
    if (libusb_get_device_descriptor(chosen, &desc) == 0) chip.model = chipName(desc);
    if (ctx->type == TYPE_230X) {
        // The FT-X chips share one device release; the FT230X, which has no
        // DTR pin, says so in its product string.
        char product[128] = {};
        if (ftdi_usb_get_strings(ctx, chosen, nullptr, 0, product, sizeof product, nullptr, 0) == 0 &&
            std::string(product).find("230X") != std::string::npos) {
            chip.model = "FT230X";
            chip.hasDtr = false;
        }
    }
    // The pins the EEPROM inverts in UART mode; an EEPROM that cannot be
    // read (or a blank one) inverts nothing.
    if (ftdi_read_eeprom(ctx) == 0 && ftdi_eeprom_decode(ctx, 0) == 0) {
        int invert = 0;
        if (ftdi_get_eeprom_value(ctx, INVERT, &invert) == 0) chip.invertedPins = static_cast<std::uint8_t>(invert);
    }
    // The pins turn to bit-bang mode as inputs, the idle state is written,
    // then they turn to outputs: a chip that keeps the written state in its
    // output latch brings them up at the idle levels, with no glitch on TXD
    // (a glitch would be a clock pulse to the panel).
    unsigned char idleState = idle ^ (chip.invertedPins & outputs);
    if (ftdi_set_bitmode(ctx, 0, BITMODE_BITBANG) < 0 || ftdi_write_data(ctx, &idleState, 1) != 1 ||
        ftdi_set_bitmode(ctx, outputs, BITMODE_BITBANG) < 0)
        throw PortError(Kind::Io, device + ": cannot switch to bit-bang mode (" + ftdi_get_error_string(ctx) + ")");
    release.armed = false;
    s->ticksPerSecond = kSlowestTicks;
    session_ = std::move(s);
    return chip;
}

void LibFtdiDevice::setBaudrate(int libftdiBaudrate) {
    if (!session_) throw PortError(Kind::Closed, name() + ": port is not open (setting the clock)");
    ftdi_context* ctx = session_->context.ctx;
    // libftdi scales the rate for bit-bang mode only once the mode is on.
    if (ftdi_set_baudrate(ctx, libftdiBaudrate) < 0)
        throw PortError(Kind::Io, name() + " (" + session_->where + "): cannot set the bit-bang clock (" +
                                      ftdi_get_error_string(ctx) + ")");
    // For the wait at close: the slowest tick measured on these chips, four
    // states per baud of the generator.
    session_->ticksPerSecond =
        std::max(kSlowestTicks, 4 * ftdiGeneratorRate(libftdiBaudrate, hasHighSpeedClock(ctx->type)));
}

std::vector<Nanos> LibFtdiDevice::timedWrites(std::uint8_t state, std::size_t perWrite, std::size_t skip, Nanos span) {
    if (!session_) throw PortError(Kind::Closed, name() + ": port is not open (timing the clock)");
    Session& s = *session_;
    const std::string device = name() + " (" + s.where + ")";
    libusb_context* usb = s.context.ctx->usb_ctx;
    const std::vector<std::uint8_t> states(perWrite, state);
    std::vector<Nanos> done;
    const auto start = SteadyTime::now();
    auto nanos = [&] {
        return static_cast<Nanos>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyTime::now() - start).count());
    };
    try {
        // What is still on its way goes first.
        while (!s.inFlight.empty()) {
            Session::Transfer& oldest = s.inFlight.front();
            timeval wait{0, kEventWaitUs};
            libusb_handle_events_timeout_completed(usb, &wait, &oldest.control->completed);
            if (oldest.control->completed) s.finishOldest(device);
        }
        while (true) {
            while (s.inFlight.size() < 2) {
                Session::Transfer t;
                t.states = states;
                t.control = ftdi_write_data_submit(s.context.ctx, t.states.data(), static_cast<int>(t.states.size()));
                if (!t.control) throw deviceUnpluggedError(device, "writing");
                s.inFlightStates += t.states.size();
                s.inFlight.push_back(std::move(t));
            }
            Session::Transfer& oldest = s.inFlight.front();
            const auto deadline = SteadyTime::now() + std::chrono::nanoseconds(kWriteTimeout);
            while (!oldest.control->completed) {
                timeval wait{0, kEventWaitUs};
                const int rc = libusb_handle_events_timeout_completed(usb, &wait, &oldest.control->completed);
                if (rc < 0 && rc != LIBUSB_ERROR_INTERRUPTED)
                    throw PortError(Kind::Io, device + ": USB event handling failed (" + libusb_error_name(rc) + ")");
                if (!oldest.control->completed && SteadyTime::now() > deadline) throw writeTimedOutError(device);
            }
            done.push_back(nanos());
            s.finishOldest(device);
            if (done.size() > skip && done.back() - done[skip] >= span) break;
        }
    } catch (const PortError&) {
        s.cancelAll();
        throw;
    }
    return done;
}

void LibFtdiDevice::write(std::span<const std::uint8_t> states) {
    if (!session_) throw PortError(Kind::Closed, name() + ": port is not open (writing)");
    Session& s = *session_;
    if (states.empty()) return;
    const std::string device = name() + " (" + s.where + ")";
    libusb_context* usb = s.context.ctx->usb_ctx;
    try {
        // Completions are handed over only inside libusb's event handling:
        // look once, without waiting.
        timeval now{0, 0};
        libusb_handle_events_timeout_completed(usb, &now, nullptr);
        while (!s.inFlight.empty() && s.inFlight.front().control->completed) s.finishOldest(device);
        while (!s.inFlight.empty() && s.inFlightStates + states.size() > inFlightLimit_) {
            const auto deadline = SteadyTime::now() + std::chrono::nanoseconds(kWriteTimeout);
            Session::Transfer& oldest = s.inFlight.front();
            while (!oldest.control->completed) {
                timeval wait{0, kEventWaitUs};
                const int rc = libusb_handle_events_timeout_completed(usb, &wait, &oldest.control->completed);
                if (rc < 0 && rc != LIBUSB_ERROR_INTERRUPTED)
                    throw PortError(Kind::Io, device + ": USB event handling failed (" + libusb_error_name(rc) + ")");
                if (!oldest.control->completed && SteadyTime::now() > deadline) throw writeTimedOutError(device);
            }
            s.finishOldest(device);
        }
        Session::Transfer t;
        t.states.assign(states.begin(), states.end());
        t.control = ftdi_write_data_submit(s.context.ctx, t.states.data(), static_cast<int>(t.states.size()));
        if (!t.control) throw deviceUnpluggedError(device, "writing");
        s.inFlightStates += t.states.size();
        s.inFlight.push_back(std::move(t));
    } catch (const PortError&) {
        s.cancelAll();
        throw;
    }
}

void LibFtdiDevice::close() {
    if (!session_) return;
    Session& s = *session_;
    libusb_context* usb = s.context.ctx->usb_ctx;
    // What is on its way reaches the chip, and the chip's buffer empties,
    // before the pins go back to the UART.
    const auto deadline = SteadyTime::now() + std::chrono::seconds(1);
    while (!s.inFlight.empty() && SteadyTime::now() < deadline) {
        timeval wait{0, kEventWaitUs};
        libusb_handle_events_timeout_completed(usb, &wait, &s.inFlight.front().control->completed);
        if (!s.inFlight.front().control->completed) continue;
        try {
            s.finishOldest(name());
        } catch (const PortError&) {
            break;  // the chip is gone: nothing more reaches it
        }
    }
    s.cancelAll();
    std::this_thread::sleep_for(std::chrono::duration<double>(kLargestChipBuffer / s.ticksPerSecond) +
                                std::chrono::milliseconds(1));
    ftdi_set_bitmode(s.context.ctx, 0, BITMODE_RESET);
    ftdi_usb_close(s.context.ctx);  // the kernel's serial driver has the chip again
    session_.reset();
}

}  // namespace platform
