/*
 * Checks which base URL the probe picks when a secure and a plain address may each answer, refuse
 * or lack the start page. initTestCase() makes one self-signed certificate for the whole class.
 * fallBacks() then runs or leaves out a server per scheme as its table row says, and compares the
 * chosen URL, the connectivity and the requests that reached the plain server. The remaining tests
 * give the probe a host instead of two URLs.
 */
#include "core/exchange/probe.h"
#include "support/local_server.h"
#include "support/test_runner.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace corvala;
using corvala::testing::LocalServer;

namespace {

// Registers the page the probe asks for; a server started without it answers 404 there.
void answerGetId(httplib::Server &server)
{
    server.Get("/tool/get_id.htm", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<table id=get_id></table>", "text/html");
    });
}

// A port on which nothing listens: bound once, then released.
int closedPort()
{
    LocalServer s;
    if (!s.start())
        return 1;
    return s.port();
}

} // namespace

class TestProbe : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fallBacks_data();
    void fallBacks();
    void hostFormsBothSchemes();
    void emptyHostIsOffline();

private:
    QTemporaryDir m_dir;
    QString m_cert;
    QString m_key;
};

void TestProbe::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_cert = m_dir.filePath("cert.pem");
    m_key = m_dir.filePath("key.pem");
    QProcess openssl;
    // With -nodes the key has no passphrase, so the server can load it unattended. The address is
    // also given as a subjectAltName, the entry a certificate is checked against when the client
    // connects to an IP address.
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-keyout", m_key, "-out", m_cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                              "subjectAltName=IP:127.0.0.1"});
    // waitForFinished also returns false when the program could not be started. A skip in
    // initTestCase() skips every test of the class.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        QSKIP("the openssl tool is needed to make a test certificate");
}

void TestProbe::fallBacks_data()
{
    QTest::addColumn<QString>("secure"); // "trusted", "untrusted", "closed"
    QTest::addColumn<QString>("plain");  // "up", "404", "closed"
    QTest::addColumn<QString>("chosen"); // "secure", "plain", "" (offline)
    QTest::newRow("both answer: secure first") << "trusted"
                                               << "up"
                                               << "secure";
    QTest::newRow("secure only") << "trusted"
                                 << "closed"
                                 << "secure";
    QTest::newRow("certificate not trusted: plain") << "untrusted"
                                                    << "up"
                                                    << "plain";
    QTest::newRow("certificate not trusted, no plain: offline") << "untrusted"
                                                                << "closed"
                                                                << "";
    QTest::newRow("plain only") << "closed"
                                << "up"
                                << "plain";
    QTest::newRow("neither listening: offline") << "closed"
                                                << "closed"
                                                << "";
    // Here a server does listen, but its 404 for the start page counts as no answer.
    QTest::newRow("start page missing: offline") << "closed"
                                                 << "404"
                                                 << "";
}

void TestProbe::fallBacks()
{
    QFETCH(QString, secure);
    QFETCH(QString, plain);
    QFETCH(QString, chosen);

    std::unique_ptr<LocalServer> secureServer;
    // Begins as a port with nothing behind it and is replaced once a server runs, so the URL built
    // below is complete in the closed case too.
    int securePort = closedPort();
    if (secure != "closed") {
        auto ssl =
            std::make_unique<httplib::SSLServer>(m_cert.toLocal8Bit().constData(), m_key.toLocal8Bit().constData());
        // A certificate or key that cannot be loaded is reported here and not as a puzzling
        // fall-back to plain HTTP.
        QVERIFY(ssl->is_valid());
        answerGetId(*ssl);
        secureServer = std::make_unique<LocalServer>(std::move(ssl));
        QVERIFY(secureServer->start());
        securePort = secureServer->port();
    }
    std::unique_ptr<LocalServer> plainServer;
    int plainPort = closedPort();
    if (plain != "closed") {
        plainServer = std::make_unique<LocalServer>();
        if (plain == "up")
            answerGetId(plainServer->server());
        QVERIFY(plainServer->start());
        plainPort = plainServer->port();
    }

    const QString secureBase = QStringLiteral("https://127.0.0.1:%1").arg(securePort);
    const QString plainBase = QStringLiteral("http://127.0.0.1:%1").arg(plainPort);
    HttpClient::Options http;
    // A self-signed certificate is its own issuer, so naming it as an extra CA lets the handshake
    // succeed. Without that the same server is the untrusted case.
    if (secure == "trusted")
        http.extraCaFile = m_cert;
    const ProbeResult r = probeBaseUrls(secureBase, plainBase, http);

    // The null string for offline compares equal to any empty one.
    const QString expectedBase = chosen == "secure" ? secureBase : chosen == "plain" ? plainBase : QString();
    QCOMPARE(r.baseUrl, expectedBase);
    QCOMPARE(r.connectivity, int(chosen.isEmpty() ? kConnectivityOffline : kConnectivityOnline));
    QCOMPARE(r.result(), chosen.isEmpty() ? 0 : 1);
    // The plain server must not be asked at all once the secure one has answered; in the other
    // cases it is asked exactly once, even if it then answers 404.
    if (chosen == "secure" && plainServer)
        QVERIFY(plainServer->requests().empty());
    if (plainServer && chosen != "secure") {
        QCOMPARE(plainServer->requests().size(), size_t(1));
        QCOMPARE(plainServer->requests()[0].path, std::string("/tool/get_id.htm"));
    }
}

void TestProbe::hostFormsBothSchemes()
{
    // One port speaking plain HTTP: the secure form fails its handshake,
    // the plain form of the same host answers.
    LocalServer server;
    answerGetId(server.server());
    QVERIFY(server.start());
    // The host includes its port, which the probe has to carry into the URL it returns.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    const ProbeResult r = probeServer(host, HttpClient::Options{});
    QCOMPARE(r.baseUrl, "http://" + host);
    QCOMPARE(r.connectivity, int(kConnectivityOnline));
}

void TestProbe::emptyHostIsOffline()
{
    const ProbeResult r = probeServer(QString(), HttpClient::Options{});
    QCOMPARE(r.connectivity, int(kConnectivityOffline));
    QVERIFY(r.baseUrl.isEmpty());
}

CORVALA_TEST_CLASS(TestProbe)

#include "test_probe.moc"
