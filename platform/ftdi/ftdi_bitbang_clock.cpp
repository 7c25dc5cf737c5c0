#include "platform/ftdi/ftdi_bitbang_clock.h"

#include <cmath>

namespace platform {
namespace {

constexpr int kLibftdiBitBangFactor = 4;
constexpr double kBaseReference = 3e6;   // 48 MHz / 16
constexpr double kHighReference = 12e6;  // 120 MHz / 10
// The largest divisor, 2^14 in eighths.
constexpr long long kMaxEighths = (1LL << 14) * 8 - 1;

// What the baud-rate generator gives for a requested rate: the reference
// divided by the nearest divisor it can set (in eighths: 8 and 12 are the
// special divisors 1 and 1.5, the rest run from 16 in steps of one eighth).
double generatorRate(double reference, double requested) {
    if (requested >= reference) return reference;
    if (requested >= reference / 1.5) return reference / 1.5;
    if (requested >= reference / 2) return reference / 2;
    long long eighths = std::llround(8 * reference / requested);
    if (eighths > kMaxEighths) eighths = kMaxEighths;
    return 8 * reference / double(eighths);
}

double referenceOf(bool highSpeedChip) { return highSpeedChip ? kHighReference : kBaseReference; }

}  // namespace

double tableTicksPerBaud(bool highSpeedChip) { return highSpeedChip ? 5 : 16; }

double ftdiGeneratorRate(int libftdiBaudrate, bool highSpeedChip) {
    return generatorRate(referenceOf(highSpeedChip), double(libftdiBaudrate) * kLibftdiBitBangFactor);
}

FtdiBitBangRate ftdiBitBangRate(double ticksPerSecond, bool highSpeedChip, double ticksPerBaud) {
    const double reference = referenceOf(highSpeedChip);
    if (!(ticksPerBaud > 0)) ticksPerBaud = tableTicksPerBaud(highSpeedChip);
    const double baud = ticksPerSecond / ticksPerBaud;
    const double slowest = 8 * reference / double(kMaxEighths);
    if (!(baud >= slowest) || baud > reference) return {};
    FtdiBitBangRate rate;
    rate.libftdiBaudrate = static_cast<int>(std::lround(baud / kLibftdiBitBangFactor));
    if (rate.libftdiBaudrate < 1) return {};
    rate.ticksPerSecond = ticksPerBaud * ftdiGeneratorRate(rate.libftdiBaudrate, highSpeedChip);
    return rate;
}

}  // namespace platform
