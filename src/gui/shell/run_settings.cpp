/*
 * Builds one RunSettings from the environment and the desktop's standard folders. load() fills a
 * local copy and stops at the first failure: the host is checked before any folder is made, and
 * the base catalogue comes last because its documents folder must exist by then. The caller's
 * object is written only when every step has passed.
 */
#include "gui/shell/run_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace corvala {

bool isValidShopHost(const QString &text)
{
    // A host name, an IPv4 address or a bracketed IPv6 address, with an
    // optional port. Anything else (a scheme, a path, credentials) would make
    // the server paths point somewhere unintended.
    QString host = text;
    QString port;
    if (host.startsWith(QLatin1Char('['))) {
        const int close = host.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        // "[::1]:8080" splits into "[::1]" and ":8080"; anything else glued to the bracket is
        // refused below.
        port = host.mid(close + 1);
        host = host.left(close + 1);
        if (!port.isEmpty() && !port.startsWith(QLatin1Char(':')))
            return false;
        port = port.mid(1);
        static const QRegularExpression v6(QStringLiteral("^\\[[0-9A-Fa-f:.]+\\]$"));
        if (!v6.match(host).hasMatch())
            return false;
    } else {
        // The first colon splits, so an unbracketed "fe80::1" leaves the port ":1", which the
        // digits pattern refuses.
        const int colon = host.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            port = host.mid(colon + 1);
            host = host.left(colon);
            if (port.isEmpty())
                return false;
        }
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
        if (!name.match(host).hasMatch())
            return false;
    }
    if (port.isEmpty())
        return true;
    // Five digits at most keep toInt() from overflowing; the range test then refuses 0 and 99999.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(port).hasMatch())
        return false;
    const int value = port.toInt();
    return value > 0 && value < 65536;
}

bool ensureBaseCatalogue(const QString &documentsFolder, const QString &programFolder)
{
    const QDir docs(documentsFolder), program(programFolder);
    if (docs.exists(QStringLiteral("hdfilm.dat")) || program.exists(QStringLiteral("hdfilm.dat")) ||
        program.exists(QStringLiteral("hdfilm.txt")))
        return true;
    // NewOnly never truncates: if another process creates the file after the check above, open()
    // fails and exists() still reports success.
    QFile base(docs.filePath(QStringLiteral("hdfilm.dat")));
    return base.open(QIODevice::WriteOnly | QIODevice::NewOnly) || base.exists();
}

bool RunSettings::load(const QProcessEnvironment &env, const QString &defaultShopHost, RunSettings *out, QString *error)
{
    RunSettings s;
    s.programFolder = QCoreApplication::applicationDirPath();
    s.documentsFolder = env.value(QStringLiteral("CORVALA_DOCUMENTS_DIR"));
    if (s.documentsFolder.isEmpty())
        s.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    s.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Unlike the documents folder, a variable that is set but empty does not fall back to the
    // default: the empty host fails the check.
    s.shopHost = env.value(QStringLiteral("CORVALA_SHOP_HOST"), defaultShopHost).trimmed();
    if (!isValidShopHost(s.shopHost)) {
        if (error)
            *error = QStringLiteral("CORVALA_SHOP_HOST must be \"host\" or \"host:port\": %1").arg(s.shopHost);
        return false;
    }
    for (const QString &folder : {s.documentsFolder, s.dataFolder}) {
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            if (error)
                *error = QStringLiteral("cannot create the folder %1").arg(folder);
            return false;
        }
    }
    // A relative CORVALA_DOCUMENTS_DIR is pinned to the current directory here, so a later change
    // of directory cannot move it.
    s.documentsFolder = QDir(s.documentsFolder).absolutePath();
    s.dataFolder = QDir(s.dataFolder).absolutePath();
    if (!ensureBaseCatalogue(s.documentsFolder, s.programFolder)) {
        if (error)
            *error = QStringLiteral("cannot write the base catalogue in %1").arg(s.documentsFolder);
        return false;
    }
    *out = s;
    return true;
}

} // namespace corvala
