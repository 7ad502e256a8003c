#pragma once

#include <QIcon>

namespace corvala {

// The program's window icon, drawn for Corvala (a hard disk whose lower edge
// is a strip of film), rendered from its vector source at the usual icon
// sizes so it stays sharp at every scale.
QIcon appIcon();

} // namespace corvala
