#pragma once

#include <QIcon>

namespace corvala {

// The program's window icon, drawn for Corvala (a hard disk whose lower edge
// is a strip of film), drawn from its vector source at each size it is
// shown in, so it stays sharp at every scale.
QIcon appIcon();

} // namespace corvala
