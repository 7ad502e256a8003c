/*
 * Runs HttpClient against a LocalServer inside the test process and checks results, the server's
 * request log and files on disk. A fresh server with its routes goes up before each test and comes
 * down after it, so a request log holds only that test's traffic. Clients start from one set of
 * options; tests add a cookie store, a body limit or an abort flag where they need one. Two
 * semaphores hold one route open, so that cancelling and timing out meet a transfer that is really
 * running.
 */
#include "core/exchange/cookie_share.h"
#include "core/exchange/http_client.h"
#include "support/file_bytes.h"
#include "support/local_server.h"
#include "support/test_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <semaphore>

using namespace corvala;
using namespace corvala::testing;
using corvala::testing::LocalServer;

namespace {

// With no argument the cookie pointer is null and the client joins no shared store. Tests needing
// a limit or an abort flag change the returned value before they construct the client from it.
HttpClient::Options optionsWith(std::shared_ptr<CookieShare> cookies = {})
{
    HttpClient::Options o;
    // 1108 comes back as "Corvala/1108" in the header check of getSendsProgramHeaders(), so the
    // two must change together.
    o.userAgent = HttpClient::userAgentFor(1108);
    o.cookies = std::move(cookies);
    return o;
}

// Serves part of a body and then drops the connection.
void serveTruncated(httplib::Response &res, size_t announced, std::string part)
{
    // The announced size must exceed the part for the body to count as cut short: /truncated
    // announces 1000 bytes and sends the 7 of "partial". The part is captured by value because the
    // provider runs after the route handler has returned.
    res.set_content_provider(announced, "application/octet-stream",
                             [part](size_t offset, size_t, httplib::DataSink &sink) {
                                 if (offset == 0)
                                     sink.write(part.data(), part.size());
                                 return offset == 0; // false: abort the connection
                             });
}

} // namespace

// QTest calls the private slots by name: a slot ending in _data fills the table for the slot
// without that ending, which then runs once per row. One object serves all of them, so the members
// carry over from test to test unless cleanup() resets them.
class TestHttpClient : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void getSendsProgramHeaders();
    void redirectsFollowed();
    void failures_data();
    void failures();
    void requestTargets_data();
    void requestTargets();
    void hostlessAddressNotRequested();
    void postSendsBodyAndType();
    void cookiesSharedAcrossClients();
    void downloadReplacesOnlyWhenComplete_data();
    void downloadReplacesOnlyWhenComplete();
    void downloadReportsProgress();
    void cancelStopsRunningTransfer();
    void cancelledClientRefusesAtOnce();
    void timeOutReported();

private:
    std::unique_ptr<LocalServer> m_server;
    // Signalled by the /slow handler once a request has reached it.
    std::binary_semaphore m_arrived{0};
    // Keeps the /slow handler from answering until cleanup() signals it.
    std::binary_semaphore m_release{0};
};

// QTest runs this before every test function and every data row. A failure here keeps the test
// itself from running.
void TestHttpClient::init()
{
    m_server = std::make_unique<LocalServer>();
    httplib::Server &s = m_server->server();
    s.Get("/tool/get_id.htm", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<table id=get_id></table>", "text/html; charset=gb2312");
    });
    s.Get("/moved", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/tool/get_id.htm"); });
    // The client follows /moved but must stop at this one; failures() expects the 302 itself as
    // the final status.
    s.Get("/to-file", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("file:///etc/passwd"); });
    s.Get("/missing", [](const httplib::Request &, httplib::Response &res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    // 5000 bytes, so that a limit of 1000 is passed by a body that is otherwise served correctly.
    s.Get("/big", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(std::string(5000, 'x'), "text/plain");
    });
    s.Get("/truncated", [](const httplib::Request &, httplib::Response &res) { serveTruncated(res, 1000, "partial"); });
    s.Post("/echo", [](const httplib::Request &req, httplib::Response &res) {
        res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
    });
    s.Get("/login", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Set-Cookie", "session=abc123; Path=/");
        res.set_content("ok", "text/plain");
    });
    s.Get("/whoami", [](const httplib::Request &req, httplib::Response &res) {
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    // The body is 10 bytes of version lines and 100000 of filler, 100010 in all. The download test
    // looks at the first lines, the progress test at the total.
    s.Get("/tool/hdfilmver.txt", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(std::string("1|3\r\n2|5\r\n") + std::string(100000, '#'), "text/plain");
    });
    s.Get("/slow", [this](const httplib::Request &, httplib::Response &res) {
        m_arrived.release();
        // The wait is bounded so that a handler nobody releases still ends by itself after 30
        // seconds.
        m_release.try_acquire_for(std::chrono::seconds(30));
        res.set_content("late", "text/plain");
    });
    QVERIFY(m_server->start());
}

void TestHttpClient::cleanup()
{
    // Release comes before the server goes down: a /slow handler may still be waiting and would
    // otherwise sit out its 30 seconds. The two acquires at the end take back permits nobody used,
    // since a leftover one would let the next /slow answer at once, and a second release would
    // exceed a binary semaphore's maximum of one.
    m_release.release();
    m_server.reset();
    (void)m_arrived.try_acquire();
    (void)m_release.try_acquire();
}

void TestHttpClient::getSendsProgramHeaders()
{
    HttpClient client(optionsWith());
    const HttpResult r = client.get(m_server->url("/tool/get_id.htm"), 5000);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray("<table id=get_id></table>"));
    QCOMPARE(r.contentType, QByteArray("text/html; charset=gb2312"));
    const auto log = m_server->requests();
    // A failed QCOMPARE returns from the test, so this check also guards the log[0] accesses
    // below.
    QCOMPARE(log.size(), size_t(1));
    QCOMPARE(log[0].header("User-Agent"), std::string("Corvala/1108"));
    QCOMPARE(log[0].header("Cache-Control"), std::string("no-cache"));
    QCOMPARE(log[0].header("Pragma"), std::string("no-cache"));
}

void TestHttpClient::redirectsFollowed()
{
    HttpClient client(optionsWith());
    const HttpResult r = client.get(m_server->url("/moved"), 5000);
    QVERIFY2(r.ok, qPrintable(r.error));
    // The result names the address that finally answered, not the one asked for.
    QCOMPARE(r.effectiveUrl, m_server->url("/tool/get_id.htm"));
    QCOMPARE(r.body, QByteArray("<table id=get_id></table>"));
}

// The status column shows how far each request got before it failed: 404 and 302 are the server's
// own answers, 200 means the headers were fine and the body was not, and 0 means no answer at all.
// A maxBody of 0 leaves the client's own limit in place.
void TestHttpClient::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("maxBody");
    QTest::addColumn<int>("status");
    QTest::newRow("error status") << "/missing" << qint64(0) << 404;
    QTest::newRow("body over the limit") << "/big" << qint64(1000) << 200;
    QTest::newRow("connection dropped mid-body") << "/truncated" << qint64(0) << 200;
    QTest::newRow("redirect to a local file") << "/to-file" << qint64(0) << 302;
    QTest::newRow("not a web address") << "file:///etc/passwd" << qint64(0) << 0;
}

void TestHttpClient::failures()
{
    QFETCH(QString, path);
    QFETCH(qint64, maxBody);
    QFETCH(int, status);
    HttpClient::Options o = optionsWith();
    if (maxBody > 0)
        o.maxBodyBytes = maxBody;
    HttpClient client(o);
    const QString url = path.startsWith('/') ? m_server->url(path.toLatin1().constData()) : path;
    const HttpResult r = client.get(url, 5000);
    QVERIFY(!r.ok);
    // Bytes that did arrive are not handed out: the 7 received from /truncated must not show up in
    // a failed result.
    QVERIFY(r.body.isEmpty());
    QVERIFY(!r.error.isEmpty());
    QVERIFY(!r.timedOut);
    QCOMPARE(r.status, status);
}

void TestHttpClient::requestTargets_data()
{
    // An address is requested only when QUrl and libcurl read the same web
    // host in it; "" means refused.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::newRow("plain") << "http://shop.test/tool/x.php?a=1"
                           << "shop.test";
    // Case is folded and the port is left out of the host.
    QTest::newRow("capitals") << "HTTPS://Shop.Test:8443/x"
                              << "shop.test";
    // The brackets belong to the address syntax and are not part of the host.
    QTest::newRow("ipv6") << "http://[::1]:8080/x"
                          << "::1";
    // A non-ASCII host is compared in its ASCII (punycode) form.
    QTest::newRow("unicode host") << QStringLiteral(u"http://例子.test/x") << "xn--fsqu00a.test";
    QTest::newRow("one slash: no host for QUrl, evil.example for libcurl") << "http:/evil.example/x"
                                                                           << "";
    QTest::newRow("three slashes") << "http:///evil.example/x"
                                   << "";
    QTest::newRow("no slash") << "http:evil.example/x"
                              << "";
    QTest::newRow("backslashes") << "http:\\\\evil.example\\x"
                                 << "";
    QTest::newRow("other scheme") << "ftp://shop.test/x"
                                  << "";
    QTest::newRow("no scheme") << "shop.test/x"
                               << "";
    // 99999 lies above 65535, the highest port number.
    QTest::newRow("bad port") << "http://shop.test:99999/x"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestHttpClient::requestTargets()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    const std::optional<RequestTarget> target = requestTarget(url);
    // A refusal is an empty optional, turned here into a null QString, which QCOMPARE treats as
    // equal to the table's "".
    QCOMPARE(target ? target->host : QString(), host);
}

void TestHttpClient::hostlessAddressNotRequested()
{
    // libcurl alone would read "http:/127.0.0.1:port/..." as the server's
    // address and send the request.
    QString url = m_server->url("/tool/get_id.htm");
    QVERIFY(url.startsWith("http://"));
    url.replace(0, 7, "http:/");
    HttpClient client(optionsWith());
    const HttpResult r = client.get(url, 5000);
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
    // An empty log shows that the refusal came before anything was sent, not from a failed
    // exchange.
    QCOMPARE(m_server->requests().size(), size_t(0));
}

void TestHttpClient::postSendsBodyAndType()
{
    HttpClient client(optionsWith());
    const HttpResult r =
        client.post(m_server->url("/echo"), "post_ypid=3%2C7", "application/x-www-form-urlencoded", 5000);
    QVERIFY2(r.ok, qPrintable(r.error));
    // The "%2C" comes back as it went in: the client neither encodes nor decodes the body, so
    // callers must pass it already encoded.
    QCOMPARE(r.body, QByteArray("application/x-www-form-urlencoded|post_ypid=3%2C7"));
}

void TestHttpClient::cookiesSharedAcrossClients()
{
    // The store is shared by pointer, and the first login request has finished before the second
    // thread starts, so the cookie is already there to be sent.
    auto run = std::make_shared<CookieShare>();
    HttpClient login(optionsWith(run));
    QVERIFY(login.get(m_server->url("/login"), 5000).ok);

    // Another worker of the same run, on another thread, sends the cookie.
    auto asked = std::async(std::launch::async, [&] {
        HttpClient other(optionsWith(run));
        return other.get(m_server->url("/whoami"), 5000).body;
    });
    QCOMPARE(asked.get(), QByteArray("session=abc123"));
    QCOMPARE(run->cookieLines().size(), 1);

    // A client of another store does not.
    HttpClient stranger(optionsWith(std::make_shared<CookieShare>()));
    // /whoami echoes the Cookie header, so an empty body means that none was sent.
    QCOMPARE(stranger.get(m_server->url("/whoami"), 5000).body, QByteArray());
}

void TestHttpClient::downloadReplacesOnlyWhenComplete_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::newRow("complete") << "/tool/hdfilmver.txt" << true;
    QTest::newRow("error status") << "/missing" << false;
    QTest::newRow("dropped mid-body") << "/truncated" << false;
    // "closed" is a marker and not a path; the test takes the server down when it sees it.
    QTest::newRow("nothing listening") << "closed" << false;
}

void TestHttpClient::downloadReplacesOnlyWhenComplete()
{
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QTemporaryDir dir;
    const QString target = dir.filePath("hdfilmver.tmp");
    // The old content makes a failed download visible: it must still be there afterwards, byte for
    // byte.
    QVERIFY(writeBytes(target, "previous"));

    QString url;
    if (path == "closed") {
        // The port has to be read before the reset destroys the server. The address then points to
        // a port where the server used to listen.
        const int port = m_server->port();
        m_server.reset();
        url = QStringLiteral("http://127.0.0.1:%1/tool/hdfilmver.txt").arg(port);
    } else {
        url = m_server->url(path.toLatin1().constData());
    }
    HttpClient client(optionsWith());
    const HttpResult r = client.download(url, target, 5000);
    QCOMPARE(r.ok, ok);
    if (ok)
        QVERIFY(readBytes(target).startsWith("1|3\r\n2|5\r\n"));
    else
        QCOMPARE(readBytes(target), QByteArray("previous"));
    // No temporary file is left behind either way.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"hdfilmver.tmp"});
}

void TestHttpClient::downloadReportsProgress()
{
    QTemporaryDir dir;
    HttpClient client(optionsWith());
    qint64 last = 0;
    const HttpResult r = client.download(m_server->url("/tool/hdfilmver.txt"), dir.filePath("v.txt"), 5000,
                                         [&](qint64 received, qint64) { last = received; });
    QVERIFY(r.ok);
    QCOMPARE(last, QFileInfo(dir.filePath("v.txt")).size());
}

void TestHttpClient::cancelStopsRunningTransfer()
{
    auto abort = std::make_shared<std::atomic_bool>(false);
    HttpClient::Options o = optionsWith();
    o.abortFlag = abort;
    HttpClient client(o);
    // get() blocks, so it runs on a second thread while this one raises the flag. The 60-second
    // limit is far off, which leaves cancelling as the reason for the end.
    auto result = std::async(std::launch::async, [&] { return client.get(m_server->url("/slow"), 60000); });
    // Waiting for the handler makes sure the request is under way. A flag raised earlier could be
    // met before sending, which is the case cancelledClientRefusesAtOnce() covers.
    QVERIFY(m_arrived.try_acquire_for(std::chrono::seconds(10)));
    // The window closes: the shared flag goes up.
    abort->store(true);
    const HttpResult r = result.get();
    QVERIFY(!r.ok);
    QVERIFY(r.cancelled);
    QVERIFY(!r.timedOut);
    // cancel() was not called here: the client reports itself cancelled through the shared flag
    // alone.
    QVERIFY(client.isCancelled());
}

void TestHttpClient::cancelledClientRefusesAtOnce()
{
    HttpClient client(optionsWith());
    // Cancelling comes before the first request and stays in force for it, so the server sees
    // nothing.
    client.cancel();
    const HttpResult r = client.get(m_server->url("/tool/get_id.htm"), 5000);
    QVERIFY(r.cancelled);
    QVERIFY(m_server->requests().empty());
}

void TestHttpClient::timeOutReported()
{
    HttpClient client(optionsWith());
    // The handler holds its answer until cleanup(), so 300 ms run out first. A timeout and a
    // cancel are both failures, and the two flags must keep them apart.
    const HttpResult r = client.get(m_server->url("/slow"), 300);
    QVERIFY(!r.ok);
    QVERIFY(r.timedOut);
    QVERIFY(!r.cancelled);
}

// The class has Q_OBJECT and is declared in a .cpp, so the generated .moc has to be included below
// it or its meta-object code would be missing at link time.
CORVALA_TEST_CLASS(TestHttpClient)

#include "test_http_client.moc"
