#pragma once
// The program's command-line switches. Each switch is found by a
// case-insensitive search anywhere in the command line, in a fixed order, and
// the first one found decides; everything else on the line is ignored.
#include <QString>
#include <QStringList>

namespace corvala {

enum class StartMode {
    Normal,      // the main window
    Upgrade,     // only the upgrade window, writing into targetFolder
    CleanFailed, // delete the upgrade copy beside the program and end with 0
    CleanTemp,   // delete both copies beside the program, then start normally
};

struct StartSwitches {
    StartMode mode = StartMode::Normal;
    QString targetFolder; // upgrade mode: the program file to replace (or its folder)
};

// The switches of a command line given as one text (the program's own name
// not included).
StartSwitches parseStartSwitches(const QString &commandLine);

// The arguments after the program's name joined back into one line, the way
// the switches expect to see them.
QString joinArguments(const QStringList &arguments);

// The files an upgrade leaves beside the program: the downloaded "upgrade"
// and the "temp" copy, with this platform's file names ("upgrade" and "temp"
// without an extension on Linux).
QString upgradeLeftover(const QString &programFolder);
QString tempLeftover(const QString &programFolder);

// Deletes the leftovers the mode asks for; missing files and failures are
// ignored. Normal and upgrade mode delete nothing.
void cleanLeftovers(StartMode mode, const QString &programFolder);

} // namespace corvala
