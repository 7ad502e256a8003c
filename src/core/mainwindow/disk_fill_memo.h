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
    // Films that fills took, in the order taken. An id stays here only while
    // it is in `filled`: a tick by hand makes a film the customer's own.
    std::vector<int> filledOrder;
    std::unordered_set<int> filled;
    // The fill button's enabled state for the inputs as they were when it was
    // worked out; unknown after any change of the list, the ticks, the total,
    // the disks, the watched films or the mode.
    bool enabledKnown = false;
    bool enabled = false;
};

} // namespace corvala
