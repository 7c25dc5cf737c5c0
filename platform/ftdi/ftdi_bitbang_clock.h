#pragma once
// The tick of an FTDI chip's bit-bang clock, and what to ask libftdi for to
// get it. Two factors stand between the two:
//   - libftdi's ftdi_set_baudrate() multiplies the rate by 4 while a bit-bang
//     mode is on ("bitbang baudrates are automatically multiplied by 4"), and
//     programs the chip's baud-rate generator for that rate;
//   - in bit-bang mode the chip clocks states out at a multiple of the rate
//     that generator would give its UART: 16 on the chips with the 3 MHz
//     reference (FT232R, FT232BM, FT2232C/D, FT-X), 5 on the 12 MHz
//     reference of the H chips (FT232H, FT2232H, FT4232H).
// The generator divides its reference by n + k/8 (n >= 2; or by 1 or 1.5),
// so a tick rate is met to a small fraction of a percent.
//
// These factors come from libftdi's sources and FTDI's bit-bang notes and
// were not measured on a chip here. Were a chip to tick at another rate, the
// waveform would stretch or shrink in time; the order of the states, and so
// what the panel latches, would stay the same.

namespace platform {

struct FtdiBitBangRate {
    int libftdiBaudrate = 0;    // the argument for ftdi_set_baudrate() once bit-bang mode is on
    double ticksPerSecond = 0;  // the tick the chip then runs at
};

// The nearest rate the chip's generator makes to `ticksPerSecond`. Returns a
// rate of 0 when the chip cannot tick that slowly or that fast.
FtdiBitBangRate ftdiBitBangRate(double ticksPerSecond, bool highSpeedChip);

}  // namespace platform
