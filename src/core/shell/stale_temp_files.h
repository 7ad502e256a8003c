#pragma once
// Temporary files a crash left in the documents folder.
//
// Every file the program replaces there is first written beside its target
// as "<name>.XXXXXX" and renamed over it when complete. A crash or a kill
// during such a write leaves the temporary file behind, and nothing else
// would ever remove it.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace corvala {

// True for "<name>.XXXXXX" (six letters or digits) where name is a file this
// program writes in the documents folder: the settings file, the cache files,
// the downloaded lists, the personal record and the local order files
// ("...(...).txt").
bool isOwnTemporaryFileName(const QString &fileName);

// Removes the program's own temporary files from the folder that were last
// written before startedAt (a write of this run is never touched). Returns
// the names removed.
QStringList removeStaleTemporaryFiles(const QString &folder, const QDateTime &startedAt);

} // namespace corvala
