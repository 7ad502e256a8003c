#pragma once

#include <unordered_set>
#include <vector>

namespace corvala {

// What the window remembers of the one-click disk fill: the films the last
// fill ticked, while its undo is offered, the films fills took that are still
// ticked (they keep the disk places the fill gave them), and whether the fill
// button would do something, cached until one of its inputs changes.
struct DiskFillMemo {
    // The last fill's films in the order it took them; empty once the undo
    // is no longer offered.
    std::vector<int> undoIds;
    bool undoOffered = false;
    // Films that fills took, in the order taken (a film taken again by a
    // later fill appears again; its later place counts). A fill appends to
    // it and its undo takes its films off the end again, so a fill of a
    // hundred thousand films costs no more than the list of their ids.
    std::vector<int> filledOrder;
    // Films of filledOrder ticked or unticked by hand since: the customer's
    // own from then on (usually few).
    std::unordered_set<int> byHandSince;
    // The fill button's enabled state for the inputs as they were when it was
    // worked out; unknown after any change of the list, the ticks, the total,
    // the disks, the watched films or the mode.
    bool enabledKnown = false;
    bool enabled = false;
};

} // namespace corvala
