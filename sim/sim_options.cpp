/*
 * Turns the text of a simulated port's name into a SimOptions, or throws with the reason.
 * parseSimOptions takes the comma-separated items one by one, and each branch checks its own value
 * before storing it. Rules that span several options wait until the loop is done, so the items may
 * come in any order.
 */
#include "sim/sim_options.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "sim/adapters.h"

namespace sim {
using platform::kMillisecond;
using platform::kSecond;
using platform::Nanos;

namespace {

// Does not return, so callers can use a value right after the check that would have refused it.
[[noreturn]] void refuse(std::string_view port, const std::string& why) {
    throw std::invalid_argument("invalid simulated port '" + std::string(port) + "': " + why);
}

// "2s", "500ms", "250us": a whole number and a unit.
std::optional<Nanos> parseDuration(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // Nine digits keep the number within long long and the product within 64 bits: 999999999s is
    // just under 10^18 nanoseconds. Signs and fractions fail too: "-1s" has no leading digit, and
    // "1.5s" leaves ".5s" as its unit.
    if (digits == 0 || digits > 9) return std::nullopt;
    long long value = 0;
    std::from_chars(text.data(), text.data() + digits, value);
    const std::string_view unit = text.substr(digits);
    if (unit == "s") return value * kSecond;
    if (unit == "ms") return value * kMillisecond;
    if (unit == "us") return value * 1000;
    return std::nullopt;
}

}  // namespace

// The bit-bang name goes last and ends the list without a trailing bar.
std::string adapterChoices() {
    std::string known;
    for (std::string_view a : kAdapterNames) known += std::string(a) + "|";
    return known + std::string(kBitBangAdapter);
}

// The colon keeps out names such as "simple"; a bare "sim:" passes here and is refused by the
// parser.
bool isSimulatedPortName(std::string_view port) { return port == "sim" || port.starts_with("sim:"); }

SimOptions parseSimOptions(std::string_view port) {
    if (!isSimulatedPortName(port)) refuse(port, "it does not start with sim");
    SimOptions options;
    if (port == "sim") return options;
    std::string_view rest = port.substr(4);
    if (rest.empty()) refuse(port, "no option after 'sim:'");
    while (true) {
        const std::size_t comma = rest.find(',');
        // With no comma left, the npos length takes the whole remainder. For
        // "unplug-after=500ms,flood=11520" the first round sees "unplug-after=500ms" and the
        // second "flood=11520". A trailing comma leaves an empty item, which is refused for having
        // no '='.
        const std::string_view item = rest.substr(0, comma);
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) refuse(port, "'" + std::string(item) + "' needs a value (name=value)");
        const std::string_view name = item.substr(0, eq), value = item.substr(eq + 1);
        if (name == "unplug-after") {
            auto d = parseDuration(value);
            if (!d) refuse(port, "unplug-after takes a duration such as 2s or 500ms");
            options.unplugAfter = *d;
        } else if (name == "flood") {
            long long rate = 0;
            auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), rate);
            // The end pointer must reach the end of the value, or "20000x" would pass as 20000; a
            // number too large for long long is caught by ec.
            if (value.empty() || ec != std::errc() || ptr != value.data() + value.size() || rate <= 0 ||
                rate > 10'000'000)
                refuse(port, "flood takes bytes per second, 1 to 10000000");
            options.floodBytesPerSecond = double(rate);
        } else if (name == "adapter") {
            for (std::string_view a : kAdapterNames)
                if (a == value) options.adapter = value;
            if (value == kBitBangAdapter) options.adapter = value;
            if (options.adapter.empty()) refuse(port, "adapter takes one of " + adapterChoices());
        } else if (name == "clock" || name == "jitter") {
            const bool isClock = name == "clock";
            double v = 0;
            auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            // The ranges are written as what is accepted, so a parsed "nan", for which every
            // comparison is false, is refused as well.
            const bool ok = !value.empty() && ec == std::errc() && ptr == value.data() + value.size() &&
                            (isClock ? v >= 1 && v <= 64 : v >= 0 && v <= 16);
            if (!ok)
                refuse(port, isClock ? "clock takes the chip's states per baud of its rate generator, 1 to 64"
                                     : "jitter takes ticks, 0 to 16");
            (isClock ? options.chipClock : options.chipJitter) = v;
        } else {
            refuse(port,
                   "unknown option '" + std::string(name) + "' (known: unplug-after, flood, adapter, clock, jitter)");
        }
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    // In bit-bang mode RXD is an input pin, not a receiver: nothing to flood.
    if (options.adapter == kBitBangAdapter && options.floodBytesPerSecond > 0)
        refuse(port, "flood needs a receive line, and the bit-bang adapter has none");
    // Tests whether the options were given, not their values: jitter=0 without the bit-bang
    // adapter is refused too.
    if ((options.chipClock || options.chipJitter) && options.adapter != kBitBangAdapter)
        refuse(port,
               "clock and jitter describe the bit-bang chip: give them with adapter=" + std::string(kBitBangAdapter));
    return options;
}

}  // namespace sim
