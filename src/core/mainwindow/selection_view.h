#pragma once

#include <QString>

namespace corvala {

// What the window shows about the selection beside the order draft: the two
// capacity texts and what the two selection buttons do at the moment. The
// tick rule writes the total at every tick, so these stay plain data.
struct SelectionView {
    QString totalText = QStringLiteral("0.0G"); // sum of the ticked films, "%.2fG"
    QString capacityText;                       // usable capacity, "%.0fG"
    bool watchedButtonMarks = true;             // ctl::WatchedButton marks watched (else unwatched)
    bool checkButtonChecks = true;              // ctl::CheckButton checks (else unchecks)
};

} // namespace corvala
