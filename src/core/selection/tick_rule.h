#pragma once

#include "core/listctrl/list_types.h"

#include <set>
#include <vector>

namespace corvala {

class MainState;

// The tick rule: the running total of the ticked films against the usable
// capacity of the chosen disks, and the check button's select-all.

// The tick rule, run whenever the tick cell of a film list row is set.
// notify tells the user's click or Space from a command that sets ticks.
// Answers the id of the film whose selection the tick changed, or 0 when it
// changed none (a row being filled in, a tick set to what it was).
int onTickChanged(MainState &state, int row, TickNotify notify);

// The check button: ticks (or unticks) every highlighted row; at most one
// message however many films overflow the disks.
void selectAllOrNone(MainState &state);

// Ticks (or unticks) the film list's rows through the tick rule as a command
// does, without a message: every row whose tick differs, in the order given,
// with the total and the order's ids settled once at the end exactly as
// ticking them one by one would leave them. The caller repaints and updates
// the gauge once afterwards.
void setTicksQuietly(MainState &state, const std::vector<int> &rows, bool ticked);

// A row of the film list with what its caller has read of the row's film
// already: the id the row holds and the film's size text read by the tick
// rule's own rule (atofValue). Ticking such rows spares the tick rule a
// second reading of every size, which in a large catalogue is a wait for
// memory per film. A row that no longer holds that film is read afresh.
struct KnownRow {
    int row = 0;
    int id = 0;
    double sizeGb = 0.0;
};
void setTicksQuietly(MainState &state, const std::vector<KnownRow> &rows, bool ticked);

// Ticks the film list's rows of these films as select-all ticks its rows:
// one total update, the gauge, and at most one message when the disks
// overflow. Films without a row are left alone.
void tickFilms(MainState &state, const std::set<int> &ids);

} // namespace corvala
