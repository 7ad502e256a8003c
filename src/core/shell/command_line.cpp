/*
 * Turns the command line into a start mode, with a target folder for an upgrade, and deletes the
 * leftover files that a clean-up mode asks for. parseStartSwitches yields the kind of mode
 * cleanLeftovers takes.
 */
#include "core/shell/command_line.h"

#include <QDir>
#include <QFile>

namespace corvala {

StartSwitches parseStartSwitches(const QString &commandLine)
{
    StartSwitches s;
    const int upgrade = commandLine.indexOf(QLatin1String("AutoUpgrade"), 0, Qt::CaseInsensitive);
    if (upgrade >= 0) {
        s.mode = StartMode::Upgrade;
        // What follows the first occurrence, with every "AutoUpgrade-" taken
        // out, names the folder the new program is written to.
        QString target = commandLine.mid(upgrade);
        // Text after the switch is kept as it stands: "x AutoUpgrade-/opt/app" gives "/opt/app".
        target.remove(QLatin1String("AutoUpgrade-"), Qt::CaseInsensitive);
        s.targetFolder = target;
        return s;
    }
    if (commandLine.contains(QLatin1String("CleanFailed"), Qt::CaseInsensitive))
        s.mode = StartMode::CleanFailed;
    else if (commandLine.contains(QLatin1String("CleanTemp"), Qt::CaseInsensitive))
        s.mode = StartMode::CleanTemp;
    return s;
}

QString joinArguments(const QStringList &arguments)
{
    return arguments.join(QLatin1Char(' '));
}

QString upgradeLeftover(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("upgrade"));
}

QString tempLeftover(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("temp"));
}

void cleanLeftovers(StartMode mode, const QString &programFolder)
{
    // An empty folder would make QDir build paths relative to the working directory, so an
    // unrelated "upgrade" or "temp" there could be deleted.
    if (programFolder.isEmpty())
        return;
    if (mode == StartMode::CleanTemp)
        QFile::remove(tempLeftover(programFolder));
    // CleanTemp passes both tests and so removes both files.
    if (mode == StartMode::CleanTemp || mode == StartMode::CleanFailed)
        QFile::remove(upgradeLeftover(programFolder));
}

} // namespace corvala
