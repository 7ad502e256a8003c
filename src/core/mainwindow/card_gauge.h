#pragma once

#include "core/mainwindow/window_parts.h"

#include <QString>

namespace corvala {

// The card gauge for a balance: green pair when `green`, else the orange
// pair; filled balance/largest, where a balance above the largest disk
// draws 0.98 and one below a tenth of it draws 0.2 (no other limit: a
// balance of 99.5 % of the largest disk fills 99.5 %); caption as given.
// Keeps the gauge's other values.
GaugeState cardGaugeState(GaugeState gauge, bool green, double balance, double largest, const QString &caption);

} // namespace corvala
