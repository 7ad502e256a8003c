#pragma once

#include "core/listctrl/list_types.h"

namespace corvala {

class MainState;

// The tick rule: the running total of the ticked films against the usable
// capacity of the chosen disks, and the check button's select-all.

// The tick rule, run whenever the tick cell of a film list row is set.
// notify tells the user's click or Space from a command that sets ticks.
void onTickChanged(MainState &state, int row, TickNotify notify);

// The check button: ticks (or unticks) every highlighted row; at most one
// message however many films overflow the disks.
void selectAllOrNone(MainState &state);

} // namespace corvala
