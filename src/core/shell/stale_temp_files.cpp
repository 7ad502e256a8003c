/*
 * Sweeps a folder at start-up for leftovers of interrupted writes. loadStartupSettings calls
 * removeStaleTemporaryFiles before it reads any setting; a file is deleted only when
 * isOwnTemporaryFileName accepts its name and its modification time lies before the given start.
 */
#include "core/shell/stale_temp_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvala {

bool isOwnTemporaryFileName(const QString &fileName)
{
    // In "hdstar.dat.a1B2c3" the last dot is at 10 and the size is 17, so 17 - 10 - 1 = 6 passes;
    // a name with no dot gives -1 and fails.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 1 || fileName.size() - dot - 1 != 6)
        return false;
    for (qsizetype i = dot + 1; i < fileName.size(); ++i) {
        const char16_t c = fileName[i].unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    const QStringView target = QStringView(fileName).left(dot);
    for (const char16_t *own : {u"hdconfig.ini", u"hdfilmnew.dat", u"hdstar.dat", u"hdfilmver.tmp", u"hdfilter.tmp"})
        if (target.compare(QStringView(own), Qt::CaseInsensitive) == 0)
            return true;
    // The personal record "rudavur(<card>).txt" and the local order files
    // "<order>(<buyer>).txt".
    const qsizetype open = target.indexOf(u'(');
    return open > 0 && target.endsWith(QLatin1String(").txt"), Qt::CaseInsensitive);
}

QStringList removeStaleTemporaryFiles(const QString &folder, const QDateTime &startedAt)
{
    QStringList removed;
    // QDir takes an empty path as the current directory, which would otherwise be swept.
    if (folder.isEmpty())
        return removed;
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (!isOwnTemporaryFileName(entry.fileName()))
            continue;
        // A file stamped exactly at startedAt is kept.
        if (entry.lastModified() >= startedAt)
            continue;
        // A file that can't be removed is only missing from the result.
        if (QFile::remove(entry.absoluteFilePath()))
            removed.append(entry.fileName());
    }
    return removed;
}

} // namespace corvala
