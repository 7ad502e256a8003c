#pragma once

#include "core/listctrl/list_types.h"

namespace corvala {

class MainState;

// Capacity accounting: the running total of the ticked films against the
// usable capacity of the chosen disks.

// The disk combos' selections changed: store the choice, compute the
// capacity text, refresh the gauge and both texts.
void recomputeCapacity(MainState &state);

// The same from the stored disk choice (returning from order browsing).
void refreshCapacity(MainState &state);

// Recolours and refills the capacity gauge from the two texts.
void updateGauge(MainState &state);

// The tick rule, run whenever the tick cell of a film list row is set.
// notify tells the user's click or Space from a command that sets ticks.
void onTickChanged(MainState &state, int row, TickNotify notify);

// The check button: ticks (or unticks) every highlighted row; at most one
// message however many films overflow the disks.
void selectAllOrNone(MainState &state);

} // namespace corvala
