/*
 * Works out the paths and addresses of a self-upgrade and tests the permissions for replacing the
 * program file. The functions keep no state; signatureUrl extends what downloadUrl returns.
 */
#include "core/shell/upgrade_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace corvala::upgrade {

QString installTarget(const QString &handOver)
{
    if (handOver.isEmpty())
        return QString();
    // A trailing slash marks a folder even if none exists there yet: "/opt/app/" gives
    // "/opt/app/corvala".
    const bool folder = handOver.endsWith(QLatin1Char('/')) || QFileInfo(handOver).isDir();
    const QString path = folder ? QDir(handOver).filePath(defaultProgramFileName()) : handOver;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString downloadUrl(const QString &baseUrl, int proxyId, int mainShopId)
{
    if (proxyId != mainShopId)
        return baseUrl + QStringLiteral("/proxy/%1/Corvalis").arg(proxyId);
    return baseUrl + QStringLiteral("/tool/Corvala");
}

QString signatureUrl(const QString &downloadUrl)
{
    return downloadUrl + QStringLiteral(".sig");
}

bool canReplaceProgramFile(const QString &programFile)
{
    if (programFile.isEmpty())
        return false;
    const QFileInfo info(programFile);
    // access() answers for the real user and also refuses read-only file
    // systems and immutable files, which is what the rename will meet.
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    // Creating or renaming an entry needs write and search permission on the directory, not just
    // on the file.
    if (::access(dir.constData(), W_OK | X_OK) != 0)
        return false;
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    // A missing file passes, since then only the folder's permissions count.
    if (::access(file.constData(), F_OK) == 0 && ::access(file.constData(), W_OK) != 0)
        return false;
    return true;
}

} // namespace corvala::upgrade
