/*
 * Builds the upgrade window on the stack, blocks in its exec() and passes on the result.
 */
#include "gui/workflows/upgrade_mode.h"

#include "gui/workflows/upgrade_window.h"

#include <QApplication>

namespace corvala {

int runUpgradeMode(const QString &target, const upgrade::UpgradeSettings &settings)
{
    UpgradeWindow window(target, settings, QApplication::activeWindow());
    return window.exec();
}

} // namespace corvala
