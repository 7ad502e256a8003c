#pragma once

#include <QString>

namespace corvala {

// The order browsing part of the window state: while an order is browsed the
// film list shows that order's films, the selection controls are disabled
// and the personal record is not saved (the list no longer holds the
// member's own selection).
struct OrderBrowsing {
    bool active = false;
    QString order;     // the browsed (or last submitted) order's number
    bool paid = false; // the order is paid: no pay button
};

} // namespace corvala
