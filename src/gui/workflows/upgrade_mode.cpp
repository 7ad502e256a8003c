#include "gui/workflows/upgrade_mode.h"

#include "gui/workflows/upgrade_window.h"

#include <QApplication>

namespace corvala {

int runUpgradeMode(const QString &targetDir, const upgrade::UpgradeSettings &settings)
{
    UpgradeWindow window(targetDir, settings, QApplication::activeWindow());
    return window.exec();
}

} // namespace corvala
