#pragma once
// The one-click disk fill in the window: the fill button's command, its
// undo, its enabled state, and the disk plan of the films ticked now. The
// choice itself is chooseDiskFill (disk_fill.h); this reads its input from
// the window state and ticks the chosen rows through the tick rule.

#include "core/selection/disk_plan.h"

#include <QString>

namespace corvala {

class FilmCatalogue;
class MainState;

// The fill button: fills the disks, or, while the last fill's undo is
// offered, unticks exactly the films that fill ticked.
void fillOrUndoDiskFill(MainState &state);

// Ticks the films the fill chooses from the rows the film list shows, in one
// pass like select-all; the status bar says how many and what is left. When
// the films already ticked cannot be placed on the disks, a message says so
// and nothing is ticked.
void fillDisks(MainState &state);

// Unticks the films the last fill ticked; nothing when no undo is offered.
void undoDiskFill(MainState &state);

// Idle processing: the fill button is enabled while films are selected (no
// order browsed) and the list shows an unticked film that still fits, or
// while the undo is offered. Worked out again only after its inputs changed.
void updateDiskFillButton(MainState &state);

// The disks with the films ticked now: those ticked by hand largest first,
// then those fills took, in the order they took them (so that the plan shows
// each where its fill put it).
DiskPlan currentDiskPlan(const MainState &state);

// The plan as plain text, one line per film under a heading per disk, the
// films that fit on no disk last: what the shop copies the films by.
QString diskPlanText(const DiskPlan &plan, const FilmCatalogue &catalogue);

// The size of one disk and the tail of a plan line: "12.34G".
QString planGb(double gb);

} // namespace corvala
