#include "core/exchange/exchange_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <array>

namespace corvala {

namespace {

// Parts of query keys that carry a member's card, a password or its digest,
// or a session credential. Matched anywhere in the lower-cased key, so
// "pwd_new" and "vip_card" are caught too.
constexpr std::array kSecretKeyParts{
    "pwd", "pass", "card", "vip", "digest", "token", "secret", "session", "auth", "sign",
};

const QString kMasked = QStringLiteral("***");

QMutex g_globalMutex;
std::shared_ptr<ExchangeLog> g_global;

// One record per line: line breaks in a message would make the file
// ambiguous to read, so they become a visible "\n".
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    return text;
}

QString timestamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

ExchangeLog::ExchangeLog(QString filePath, qint64 maxBytes)
    : m_filePath(std::move(filePath)), m_maxBytes(std::max<qint64>(maxBytes, 1024))
{}

QString ExchangeLog::defaultFilePath(const QProcessEnvironment &env)
{
    QString base = env.value(QStringLiteral("XDG_STATE_HOME"));
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        QString home = env.value(QStringLiteral("HOME"));
        if (home.isEmpty())
            home = QDir::homePath();
        base = home + QStringLiteral("/.local/state");
    }
    return QDir::cleanPath(base + QStringLiteral("/corvala/corvala.log"));
}

bool ExchangeLog::isSecretKey(const QString &key)
{
    const QByteArray lower = QByteArray::fromPercentEncoding(key.toUtf8()).toLower();
    for (const char *part : kSecretKeyParts) {
        if (lower.contains(part))
            return true;
    }
    return false;
}

QString ExchangeLog::redactUrl(const QString &url)
{
    QString rest = url;
    // The fragment never reaches the server; leaving it out also keeps a
    // secret an address might carry there out of the file.
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.truncate(hash);

    QString query;
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        query = rest.mid(question + 1);
        rest.truncate(question);
    }

    // "scheme://user:password@host/...": keep the user, mask the password.
    const qsizetype scheme = rest.indexOf(QStringLiteral("://"));
    if (scheme >= 0) {
        const qsizetype authorityStart = scheme + 3;
        qsizetype authorityEnd = rest.indexOf(QLatin1Char('/'), authorityStart);
        if (authorityEnd < 0)
            authorityEnd = rest.size();
        const qsizetype at = rest.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
        if (at >= authorityStart) {
            const qsizetype colon = rest.indexOf(QLatin1Char(':'), authorityStart);
            if (colon >= 0 && colon < at)
                rest.replace(colon + 1, at - colon - 1, kMasked);
        }
    }

    if (question < 0)
        return rest;
    QStringList items = query.split(QLatin1Char('&'));
    for (QString &item : items) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        if (isSecretKey(item.left(equals)))
            item = item.left(equals + 1) + kMasked;
    }
    return rest + QLatin1Char('?') + items.join(QLatin1Char('&'));
}

void ExchangeLog::recordExchange(const QByteArray &method, const QString &url, int status, qint64 bytesSent,
                                 qint64 bytesReceived, qint64 elapsedMs, const QString &error)
{
    QString line = QStringLiteral("%1 %2 %3 status=%4 sent=%5 received=%6 time=%7ms")
                       .arg(timestamp(), QString::fromLatin1(method), oneLine(redactUrl(url)))
                       .arg(status)
                       .arg(bytesSent)
                       .arg(bytesReceived)
                       .arg(elapsedMs);
    if (!error.isEmpty())
        line += QStringLiteral(" error=\"%1\"").arg(oneLine(error));
    append(line);
}

void ExchangeLog::recordMessage(const QString &caption, const QString &text)
{
    append(QStringLiteral("%1 MESSAGE \"%2\" %3").arg(timestamp(), oneLine(caption), oneLine(text)));
}

void ExchangeLog::append(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    QMutexLocker lock(&m_mutex);
    const QFileInfo info(m_filePath);
    if (!info.dir().exists()) {
        // The state folder holds what the user's own programs keep about
        // them; nobody else needs to read it.
        QDir().mkpath(info.absolutePath());
        QFile::setPermissions(info.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QFile file(m_filePath);
    const qint64 size = file.exists() ? file.size() : 0;
    if (size > 0 && size + bytes.size() > m_maxBytes) {
        const QString old = m_filePath + QStringLiteral(".1");
        QFile::remove(old);
        // Should the old name be taken by something that cannot go, the
        // current file starts over rather than grow without bound.
        if (!QFile::rename(m_filePath, old))
            QFile::remove(m_filePath);
    }
    const bool created = !file.exists();
    // The log must never stop the program: a full disk or a read-only home
    // only costs the log line.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    if (created)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(bytes);
}

void ExchangeLog::setGlobal(std::shared_ptr<ExchangeLog> log)
{
    QMutexLocker lock(&g_globalMutex);
    g_global = std::move(log);
}

std::shared_ptr<ExchangeLog> ExchangeLog::global()
{
    QMutexLocker lock(&g_globalMutex);
    return g_global;
}

} // namespace corvala
