#pragma once
// The size the main window opens at.
#include <QSize>

namespace corvala {

// Three quarters of the screen's work area, never smaller than the window's
// minimum (its template size). At the template size the stretching parts,
// above all the keyword edit, are at their narrowest: the edit then holds a
// few characters of a keyword. The minimum stays what the user can shrink
// the window to.
QSize openingSize(const QSize &minimum, const QSize &workArea);

} // namespace corvala
