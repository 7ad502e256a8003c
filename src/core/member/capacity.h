#pragma once

#include "core/common/rgb.h"

#include <QString>

namespace corvala {

// The figures of disk capacity accounting: the order's disks against the
// films ticked for them. The total of the ticked films and
// the usable capacity of the chosen disks are kept only as their texts
// ("12.34G", "1860G"); every computation reads a number back from the text,
// so the rounding of each step is part of the result.
namespace capacity {

inline constexpr double kUsableFraction = 0.93;
inline constexpr double kWarningMarginGb = 0.1;
inline constexpr double kGaugeScale = 0.8;
inline constexpr int kGreenScale = 180;
inline constexpr double kGaugeLow = 0.01;
inline constexpr double kGaugeHigh = 0.99;

inline constexpr Rgb kGaugeRed{255, 0, 0};

// The value of a total or capacity text: a copy with every "G" removed, read
// with the atof rule. The text itself is left as it is.
double readBackGb(const QString &text);

// "%.2fG": the total of the ticked films.
QString formatTotal(double gb);
// The same, also giving the text's read-back value (as readBackGb would).
QString formatTotal(double gb, double &readBack);
// Only the read-back value of formatTotal(gb), without building the text.
double totalReadBack(double gb);

// "%.0fG": the usable capacity, rounded the way the C library rounds.
QString formatCapacity(double gb);

// count x size x 0.93.
double usableCapacity(double diskCount, double diskSizeGb);

// The size of a disk-size combo entry: its leading number, read with the atof
// rule ("2000G (2T)" -> 2000).
double diskSizeGb(const QString &entry);

// What an order of disks takes from a member card: the number of disks
// (count choice + 1, the combo's entries being 1, 2, ...) times their size.
double orderSizeGb(int diskCountChoice, double diskSizeGb);

// Where the gauge's fill ends for total t and capacity c (both taken as given;
// callers pass absolute values): 1 - t/c*0.8, kept within 0.01..0.99. With
// nothing to compare (both 0) the gauge stays empty.
double gaugeSplit(double total, double capacity);

// Red once less than 0.1 GB stays free, else a green that deepens with the
// fill (the integer part of 180*t/c, low 8 bits).
Rgb gaugeColour(double total, double capacity);

// The warning shown when the ticked films no longer fit, with the amount
// given (the tick rule passes minus the free space, select-all the excess).
QString overflowText(double amount);
QString overflowCaption();

} // namespace capacity
} // namespace corvala
