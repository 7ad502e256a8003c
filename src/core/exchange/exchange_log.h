#pragma once
// The support log: one small text file per user that a shop's support staff
// can ask for when something went wrong. It records every exchange with the
// shop server (method, address, status, bytes, time, why it failed) and every
// message the user was shown, so a report like "it said the server was busy"
// can be matched with what actually went over the wire.
//
// The log never holds a secret. Addresses carry the member's card number and
// password digest in their query (vip=, pwd=, ...); the values of such keys
// are written as "***". Bodies are never written.
//
// The file stays small: when a line would take it past the size limit it is
// renamed to "<name>.1" (replacing the older one) and a new file is started,
// so at most about twice the limit is ever on disk.
//
// Thread-safe: the worker threads' HTTP clients and the window all write.
#include <QByteArray>
#include <QMutex>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

namespace corvala {

class ExchangeLog {
public:
    static constexpr qint64 kDefaultMaxBytes = 1024 * 1024;

    explicit ExchangeLog(QString filePath, qint64 maxBytes = kDefaultMaxBytes);

    // "$XDG_STATE_HOME/corvala/corvala.log", or under "~/.local/state" when
    // XDG_STATE_HOME is unset or not an absolute path (the XDG rule).
    static QString defaultFilePath(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

    // The address with the values of secret-carrying query keys replaced by
    // "***", a password in the user part dropped likewise, and the fragment
    // left out.
    static QString redactUrl(const QString &url);
    // Whether a query key names something secret (card, password, digest, ...).
    static bool isSecretKey(const QString &key);

    QString filePath() const { return m_filePath; }
    qint64 maxBytes() const { return m_maxBytes; }

    // error empty: the exchange succeeded.
    void recordExchange(const QByteArray &method, const QString &url, int status, qint64 bytesSent,
                        qint64 bytesReceived, qint64 elapsedMs, const QString &error);
    void recordMessage(const QString &caption, const QString &text);

    // The program's log, used by the HTTP client and the message boxes. Until
    // one is installed (tests, tools) nothing is written.
    static void setGlobal(std::shared_ptr<ExchangeLog> log);
    static std::shared_ptr<ExchangeLog> global();

private:
    void append(const QString &line);

    const QString m_filePath;
    const qint64 m_maxBytes;
    QMutex m_mutex;
};

} // namespace corvala
