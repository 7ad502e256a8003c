#pragma once
// Upgrade mode: what the program does when it was started as the hand-over
// copy ("-AutoUpgrade-<program file>"). No main window, no single-instance
// check: only the upgrade window, run modally until the upgrade has ended.
#include "core/workflows/upgrade_download.h"

#include <QString>

namespace corvala {

// Needs a QApplication. Returns the exit code of upgrade mode (the window's
// result, UpgradeWindow::kClosedResult after every normal ending).
int runUpgradeMode(const QString &target, const upgrade::UpgradeSettings &settings);

} // namespace corvala
