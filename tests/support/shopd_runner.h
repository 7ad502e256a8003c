#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <set>

namespace corvala::testing {

// One request as corvala-shopd recorded it. Query and form values are the
// decoded texts (form values decoded from the page's charset).
struct ShopdRequest {
    qint64 sequence = 0;
    QString method;
    QString path;
    QString contentType;
    QString cookie; // the Cookie header the client sent
    QString userAgent;
    QList<QPair<QString, QString>> query;
    QList<QPair<QString, QString>> form;

    QString queryValue(const QString &name) const;
    QString formValue(const QString &name) const;
    bool hasForm(const QString &name) const;
};

struct ShopdReply {
    bool ok = false; // a complete HTTP answer arrived (any status)
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QList<QByteArray> headers; // the answer's header lines, without line ends
    QString error;             // transport error text when !ok

    QByteArray header(const QByteArray &name) const; // first header of that name, empty if none
};

// Starts corvala-shopd on a free loopback port with a database of its own
// (a fresh temporary one unless a path is given) and the control endpoints
// on, and stops it again. For integration tests of every area:
//
//   ShopdRunner shop;
//   QVERIFY2(shop.start(&error), qPrintable(error));
//   shop.setFault("/tool/get_id.htm", "noanswer");
//   ... run the client against shop.baseUrl() ...
//   QCOMPARE(shop.requests("/tool/ypxx_query.php").size(), 1);
class ShopdRunner {
public:
    struct Options {
        QString charset = QStringLiteral("gb18030"); // or "utf-8"
        int catalogue = 0;                           // films; 0 = the server's default demo catalogue
        QString databasePath;                        // empty = a new temporary database
        QString programFile;                         // served as the program download
        QStringList extraArguments;                  // e.g. {"--fault", "/tool/get_id.htm=drop"}
        QString tlsCertificate;                      // PEM files: serve HTTPS; the certificate is
        QString tlsPrivateKey;                       // also what the runner's own requests trust
    };

    ShopdRunner();
    explicit ShopdRunner(Options options);
    ~ShopdRunner();
    ShopdRunner(const ShopdRunner &) = delete;
    ShopdRunner &operator=(const ShopdRunner &) = delete;

    // Path of the built server program.
    static QString programPath();

    // Starts the server and waits (up to 60 s) for its "listening on" line.
    bool start(QString *error = nullptr);
    // SIGTERM, then waits for the exit. Returns the exit code (-1 if it had to be killed).
    int stop();
    bool isRunning() const;

    QString baseUrl() const { return m_baseUrl; } // "http://127.0.0.1:PORT" (https with TLS), no trailing slash
    int port() const { return m_port; }
    QString databasePath() const { return m_databasePath; }

    // Control endpoints.
    bool setFault(const QString &path, const QString &kind, int value = 0, int count = -1);
    bool clearFaults();
    QList<ShopdRequest> requests(const QString &path = QString()) const;
    bool clearRequests();
    bool overridePath(const QString &path, const QByteArray &body,
                      const QByteArray &contentType = "application/octet-stream");
    // Answers path with a redirect to location (status 301, 302, 303, 307 or 308).
    bool redirectPath(const QString &path, const QString &location, int status = 302);
    bool clearOverrides();
    bool setMeta(const QString &key, const QString &value);
    bool setShopField(int proxyId, const QString &field, const QString &value);
    bool bumpFilms(const std::set<int> &ids);
    std::set<int> addFilms(int count);
    bool removeFilms(const std::set<int> &ids);
    bool setOrderState(const QString &orderNumber, int state);

    // Plain HTTP against this server; pathAndQuery starts with '/'.
    ShopdReply get(const QString &pathAndQuery, int timeoutMs = 30000) const;
    // With extra request header lines such as "Cookie: a=b".
    ShopdReply getWithHeaders(const QString &pathAndQuery, const QList<QByteArray> &headers,
                              int timeoutMs = 30000) const;
    ShopdReply post(const QString &pathAndQuery, const QByteArray &body,
                    const QByteArray &contentType = "application/x-www-form-urlencoded", int timeoutMs = 30000) const;

    // caFile: a PEM certificate to trust for https URLs besides the system's.
    static ShopdReply httpGet(const QString &url, int timeoutMs = 30000, const QString &caFile = QString());
    static ShopdReply httpPost(const QString &url, const QByteArray &body, const QByteArray &contentType,
                               int timeoutMs = 30000);

private:
    bool control(const QString &pathAndQuery, const QByteArray &body = QByteArray(),
                 QByteArray *answer = nullptr) const;

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    std::unique_ptr<QProcess> m_process;
    QString m_databasePath;
    QString m_baseUrl;
    int m_port = 0;
};

} // namespace corvala::testing
