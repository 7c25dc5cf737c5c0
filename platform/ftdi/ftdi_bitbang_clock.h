#pragma once
// The tick of an FTDI chip's bit-bang clock, and what to ask libftdi for to
// get it. Two factors stand between the two:
//   - libftdi's ftdi_set_baudrate() multiplies the rate by 4 while a bit-bang
//     mode is on ("bitbang baudrates are automatically multiplied by 4"), and
//     programs the chip's baud-rate generator for that rate;
//   - in bit-bang mode the chip clocks states out at a multiple of the rate
//     that generator would give its UART. libftdi's own tables and FTDI's
//     notes give 16 on the chips with the 3 MHz reference (FT232R, FT232BM,
//     FT2232C/D, FT-X) and 5 on the 12 MHz reference of the H chips; users
//     of the FT232R, BM and 2232D have measured a quarter of that. Which one
//     a chip has is therefore measured at open (the bit-bang port times a
//     burst of states) and the divisor picked from what was measured; the
//     table's factor is only the first guess.
// The generator divides its reference by n + k/8 (n >= 2; or by 1 or 1.5),
// so a tick rate is met to a small fraction of a percent.

namespace platform {

struct FtdiBitBangRate {
    int libftdiBaudrate = 0;    // the argument for ftdi_set_baudrate() once bit-bang mode is on
    double ticksPerSecond = 0;  // the tick the chip then runs at
};

// States a chip puts out per baud of its generator, as the tables have it.
double tableTicksPerBaud(bool highSpeedChip);

// The rate the baud-rate generator runs at after ftdi_set_baudrate(baudrate)
// in bit-bang mode (the nearest divisor to four times it).
double ftdiGeneratorRate(int libftdiBaudrate, bool highSpeedChip);

// The nearest rate the chip's generator makes to `ticksPerSecond`, for a
// chip that puts out `ticksPerBaud` states per baud of its generator (0:
// the table's). Returns a rate of 0 when the chip cannot tick that slowly
// or that fast.
FtdiBitBangRate ftdiBitBangRate(double ticksPerSecond, bool highSpeedChip, double ticksPerBaud = 0);

}  // namespace platform
