/*
 * Works out a gauge's colours, unfilled share and caption on a copy of the gauge passed in.
 */
#include "core/mainwindow/card_gauge.h"

namespace corvala {

namespace {

const Rgb kDarkGreen{0, 100, 0};
const Rgb kGreen{0, 180, 0};
const Rgb kWarnStart{250, 115, 70};
const Rgb kWarnEnd{250, 60, 0};

} // namespace

GaugeState cardGaugeState(GaugeState gauge, bool green, double balance, double largest, const QString &caption)
{
    gauge.start = green ? kDarkGreen : kWarnStart;
    gauge.end = green ? kGreen : kWarnEnd;
    // A largest of 0 skips the division and ends at the 0.2 fill, a remainder of 0.8.
    double fraction = largest != 0 ? balance / largest : 0;
    if (fraction > 1)
        fraction = 0.98;
    else if (fraction < 0.1)
        fraction = 0.2;
    gauge.remainder = 1.0 - fraction;
    gauge.caption = caption;
    return gauge;
}

} // namespace corvala
