/*
 * Runs PageExchange against an HTTP server inside the test process, from loading a page to reading
 * its tables and posting its form. init() sets the server's pages up afresh for each run. A test
 * then keeps to one order of calls: LoadPage or SubmitForm names a stage, WaitForStage waits for
 * an answer carrying that stage's marker table, and the Read functions take the cells out. The
 * handlers run on the server's threads, so what they share with the tests is guarded by m_mutex
 * once the server has started.
 */
#include "core/exchange/cookie_share.h"
#include "core/exchange/page_charset.h"
#include "core/exchange/page_exchange.h"
#include "support/local_server.h"
#include "support/test_runner.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace corvala;
using corvala::testing::LocalServer;

namespace {

// Gives the raw GB18030 bytes of a text, to be spliced into a page: 中 becomes D6 D0, the two bytes
// formExchange() expects back in the post.
std::string gb(const QString &text)
{
    return encodeForForm(text, "GB18030").toStdString();
}

HttpClient::Options options(std::shared_ptr<CookieShare> cookies = {})
{
    HttpClient::Options o;
    o.userAgent = HttpClient::userAgentFor(1108);
    o.cookies = std::move(cookies);
    return o;
}

} // namespace

// QTest calls the private slots in the order declared, with init() and cleanup() around each run.
// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row, each time with a new server.
class TestPageExchange : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void stageMarkers_data();
    void stageMarkers();
    void pageExchange();
    void formExchange();
    void answerWithoutMarker_data();
    void answerWithoutMarker();
    void submitWithoutPage();
    void tableToMap_data();
    void tableToMap();
    void overlappingExchangesBothSucceed();
    void cancelDuringParse();

private:
    // Holds an answer back until both overlapping requests have arrived.
    void arriveAndWait()
    {
        // The condition is tested under the lock before sleeping, so the second request finds
        // m_arrived at 2 and goes straight on, and the first cannot miss its notification. If the
        // other request never comes, the handler answers after 20 seconds instead of holding a
        // server thread for ever.
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_cv.notify_all();
        m_cv.wait_for(lock, std::chrono::seconds(20), [this] { return m_arrived >= 2; });
    }

    std::unique_ptr<LocalServer> m_server;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_arrived = 0;
    QByteArray m_postedBody;
    QByteArray m_postedType;
};

void TestPageExchange::init()
{
    m_server = std::make_unique<LocalServer>();
    httplib::Server &s = m_server->server();
    // A GB18030 page that says nothing about its charset, with the marker
    // table among others and a repeated key.
    s.Get("/tool/get_id.htm", [](const httplib::Request &, httplib::Response &res) {
        // The table layout has a PROG_ID too, with the value 1, so reading the wrong table shows
        // in the result. The marker's id is in capitals while the tests ask for get_id: table ids
        // have to match whatever their case.
        res.set_content("<html><body><table id=layout><tr><td>PROG_ID</td><td>1</td></tr></table>"
                        "<table id=GET_ID><tr><td>PROG_ID</td><td>1109</td></tr>"
                        "<tr><td>LAST_UP</td><td>" +
                            gb(QStringLiteral(u"2026年12月")) +
                            "</td></tr>"
                            "<tr><td>PROG_ID</td><td>9999</td></tr></table></body></html>",
                        "text/html");
    });
    s.Get("/old/get_ypxx.htm",
          [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/tool/get_ypxx.htm"); });
    s.Get("/tool/get_ypxx.htm", [](const httplib::Request &, httplib::Response &res) {
        // The form tag stands between table and row, where HTML has no place for it, yet the
        // inputs in the cells below must still be tied to the form. The submit button has no name
        // and so adds nothing to the post.
        res.set_content("<html><head><meta http-equiv=Content-Type content='text/html; charset=gb2312'></head><body>"
                        "<table id=get_ypxx><tr><td>" +
                            gb(QStringLiteral(u"影片")) +
                            "</td></tr></table>"
                            "<table><form name=get_ypxx_form method=post action=ypxx_answer.php>"
                            "<tr><td><input type=hidden name=note value='" +
                            gb(QStringLiteral(u"中")) +
                            "'></td></tr>"
                            "<tr><td><input name=post_ypid value=''><input type=submit value=go></td></tr>"
                            "</form></table></body></html>",
                        "text/html");
    });
    s.Post("/tool/ypxx_answer.php", [this](const httplib::Request &req, httplib::Response &res) {
        {
            std::lock_guard lock(m_mutex);
            m_postedBody = QByteArray::fromStdString(req.body);
            m_postedType = QByteArray::fromStdString(req.get_header_value("Content-Type"));
        }
        // Here the Content-Type header alone gives the charset; get_ypxx.htm names it in a meta
        // element and get_id.htm not at all.
        res.set_content("<table id=return_ypxx><tr><th>header</th></tr>"
                        "<tr><td>3|2|" +
                            gb(QStringLiteral(u"霸王别姬")) +
                            "|Farewell My Concubine</td></tr>"
                            "<tr><td>7|1|x|y</td></tr></table>",
                        "text/html; charset=GBK");
    });
    s.Get("/tool/big.htm", [](const httplib::Request &, httplib::Response &res) {
        // A page large enough to be parsed on a thread of its own.
        std::string page = "<table id=return_ypxx>";
        for (int i = 0; page.size() < 1024 * 1024; ++i)
            page += "<tr><td>" + std::to_string(i) + "|action|The Long Road|7.5|50|2010-07-16|12.50|1080P</td></tr>\n";
        // The marker table is present, after the large one, so a failed wait in
        // cancelDuringParse() cannot be put down to a missing marker.
        res.set_content(page + "</table><table id=get_id><tr><td>x</td></tr></table>", "text/html; charset=utf-8");
    });
    s.Get("/no_marker", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<table id=something_else></table>", "text/html");
    });
    s.Get("/error", [](const httplib::Request &, httplib::Response &res) {
        // The body carries the marker, so it is the status that has to make the wait fail.
        res.status = 500;
        res.set_content("<table id=get_id></table>", "text/html");
    });
    s.Get("/tool/get_star.htm", [this](const httplib::Request &, httplib::Response &res) {
        arriveAndWait();
        res.set_content("<table id=get_star><tr><td>star page</td></tr></table>", "text/html");
    });
    s.Get("/tool/order_state.php", [this](const httplib::Request &, httplib::Response &res) {
        arriveAndWait();
        res.set_content("<table id=return_order_state><tr><td>A1</td><td>2</td></tr></table>", "text/html");
    });
    // The test object outlives a single run, and a count left at 2 would let the next first
    // request through without waiting. No handler can run before start(), so no lock is needed
    // here.
    m_arrived = 0;
    QVERIFY(m_server->start());
}

void TestPageExchange::cleanup()
{
    // The handlers use m_mutex and m_cv, which are declared after m_server and so destroyed before
    // it; the server is therefore dropped here, while both still exist.
    m_server.reset();
}

void TestPageExchange::stageMarkers_data()
{
    // QTest checks the type of each value put into a row against its column, hence the casts to
    // int. The first and last rows ask for stages without a marker, which give an empty text.
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("marker");
    QTest::newRow("none") << int(kStageNone) << "";
    QTest::newRow("2") << int(kStageGetId) << "get_id";
    QTest::newRow("3") << int(kStageGetYpxx) << "get_ypxx";
    QTest::newRow("4") << int(kStageReturnYpxx) << "return_ypxx";
    QTest::newRow("5") << int(kStageGetStar) << "get_star";
    QTest::newRow("6") << int(kStageReturnStar) << "return_star";
    QTest::newRow("7") << int(kStageGetShopInfo) << "get_shop_info";
    QTest::newRow("8") << int(kStageSubmitOrder) << "submit_order";
    QTest::newRow("9") << int(kStageReturnOrderNum) << "return_order_num";
    QTest::newRow("10") << int(kStageReturnOrderState) << "return_order_state";
    QTest::newRow("11") << int(kStageGetOrderInfo) << "get_order_info";
    QTest::newRow("12") << int(kStageReturnMemInfo) << "return_mem_info";
    QTest::newRow("13") << int(kStageReturnPayState) << "return_pay_state";
    QTest::newRow("14") << int(kStageReturnChangePwd) << "return_change_pwd";
    QTest::newRow("15") << 15 << "";
}

void TestPageExchange::stageMarkers()
{
    QFETCH(int, stage);
    QFETCH(QString, marker);
    QCOMPARE(stageMarkerId(stage), marker);
}

void TestPageExchange::pageExchange()
{
    PageExchange ex(options());
    QCOMPARE(ex.stage(), int(kStageNone));
    ex.LoadPage(kStageGetId, m_server->url("/tool/get_id.htm"));
    QCOMPARE(ex.stage(), int(kStageGetId));
    QVERIFY(ex.WaitForStage(kStageGetId));
    // Neither the header nor the page names a charset, so GB18030 is what the exchange settles on
    // by itself.
    QCOMPARE(ex.document()->charset(), QByteArray("GB18030"));

    QList<QStringList> rows;
    QVERIFY(ex.ReadTableCells(u"get_id", true, rows));
    const auto map = PageExchange::TableToMap(rows);
    // 1109 confirms two choices: the marker table was read and not layout, which has 1, and the
    // first PROG_ID row was kept over the later 9999.
    QCOMPARE(map.at("PROG_ID"), QString("1109"));
    QCOMPARE(map.at("LAST_UP"), QStringLiteral(u"2026年12月"));
    // The first read used the table up, so the same call now fails, and it empties rows instead of
    // leaving the old cells there.
    QVERIFY(!ex.ReadTableCells(u"get_id", true, rows));
    QVERIFY(rows.isEmpty());
    // The answer is read once; a second wait has nothing to wait for.
    QVERIFY(!ex.WaitForStage(kStageGetId));
}

void TestPageExchange::formExchange()
{
    PageExchange ex(options());
    // Reached through a redirect: the form's relative action resolves
    // against where the page really came from.
    ex.LoadPage(kStageGetYpxx, m_server->url("/old/get_ypxx.htm"));
    QVERIFY(ex.WaitForStage(kStageGetYpxx, PageExchange::kPageTimeoutMs));
    // Input and form names, unlike table ids, are matched with their case. The value stays with
    // the loaded page, so SubmitForm posts it without being handed it.
    QVERIFY(ex.FillInput(u"post_ypid", "3,7,12"));
    QVERIFY(!ex.FillInput(u"POST_YPID", "1"));
    QVERIFY(!ex.FindForm(u"GET_YPXX_FORM"));
    const std::optional<HtmlForm> form = ex.FindForm(u"get_ypxx_form");
    QVERIFY(form);
    QVERIFY(ex.SubmitForm(kStageReturnYpxx, *form));
    QCOMPARE(ex.stage(), int(kStageReturnYpxx));
    QVERIFY(ex.WaitForStage(kStageReturnYpxx, PageExchange::kFormAnswerTimeoutMs));

    const auto log = m_server->requests();
    QCOMPARE(log.back().method, std::string("POST"));
    QCOMPARE(log.back().path, std::string("/tool/ypxx_answer.php"));
    {
        std::lock_guard lock(m_mutex);
        QCOMPARE(m_postedType, QByteArray("application/x-www-form-urlencoded"));
        // 中 goes out in the page's own charset as D6 D0, where UTF-8 would give %E4%B8%AD, and
        // each comma becomes %2C. The hidden input is sent too, in page order.
        QCOMPARE(m_postedBody, QByteArray("note=%D6%D0&post_ypid=3%2C7%2C12"));
    }

    QStringList texts;
    QVERIFY(ex.ReadTableRows(u"return_ypxx", true, texts));
    QCOMPARE(texts, (QStringList{"header", QStringLiteral(u"3|2|霸王别姬|Farewell My Concubine"), "7|1|x|y"}));
    QVERIFY(!ex.ReadTableRows(u"return_ypxx", true, texts));
}

void TestPageExchange::answerWithoutMarker_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status");
    QTest::newRow("page without the marker") << "/no_marker" << 200;
    QTest::newRow("error page carrying the marker") << "/error" << 500;
    QTest::newRow("no such page") << "/tool/nothing.htm" << 404;
    // The word closed is no path but a sign to the test to stop its server; status 0 then stands
    // for no HTTP answer at all.
    QTest::newRow("nothing listening") << "closed" << 0;
}

void TestPageExchange::answerWithoutMarker()
{
    QFETCH(QString, url);
    QFETCH(int, status);
    if (url == "closed") {
        // The port has to be read while the server still exists.
        const int port = m_server->port();
        m_server.reset();
        url = QStringLiteral("http://127.0.0.1:%1/tool/get_id.htm").arg(port);
    } else {
        url = m_server->url(url.toLatin1().constData());
    }
    PageExchange ex(options());
    ex.LoadPage(kStageGetId, url);
    // The whole time-out is not waited out: the answer is there, without
    // its marker, or no answer can come.
    QVERIFY(!ex.WaitForStage(kStageGetId, PageExchange::kFormAnswerTimeoutMs));
    QVERIFY(!ex.lastResult().timedOut);
    QCOMPARE(ex.lastResult().status, status);
    QList<QStringList> rows;
    QVERIFY(!ex.ReadTableCells(u"get_id", true, rows));
}

void TestPageExchange::submitWithoutPage()
{
    PageExchange ex(options());
    QVERIFY(!ex.FindForm(u"get_ypxx_form"));
    QVERIFY(!ex.FillInput(u"post_ypid", "1"));
    // This form is made up by hand, as FindForm had none to give. SubmitForm must refuse it, and
    // the empty request log shows that nothing was sent.
    QVERIFY(!ex.SubmitForm(kStageReturnYpxx, HtmlForm{0, "get_ypxx_form"}));
    QVERIFY(!ex.WaitForStage(kStageReturnYpxx));
    QVERIFY(m_server->requests().empty());

    // A stage that was not requested is not answered by another one's page.
    ex.LoadPage(kStageGetId, m_server->url("/tool/get_id.htm"));
    QVERIFY(!ex.WaitForStage(kStageGetShopInfo));
}

void TestPageExchange::tableToMap_data()
{
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QStringList>("expected"); // key=value, ascending keys
    QTest::newRow("pairs") << QList<QStringList>{{"NAME", "shop"}, {"TEL", "123"}}
                           << QStringList{"NAME=shop", "TEL=123"};
    QTest::newRow("first row of a key wins") << QList<QStringList>{{"K", "1"}, {"K", "2"}} << QStringList{"K=1"};
    QTest::newRow("extra cells ignored") << QList<QStringList>{{"K", "v", "x"}} << QStringList{"K=v"};
    // A row without cells is skipped, and a lone cell is a key with an empty value. That value
    // counts as the first one, so the later row does not replace it.
    QTest::newRow("short rows") << QList<QStringList>{{}, {"ONLY"}, {"ONLY", "late"}} << QStringList{"ONLY="};
    QTest::newRow("empty") << QList<QStringList>{} << QStringList{};
}

void TestPageExchange::tableToMap()
{
    QFETCH(QList<QStringList>, rows);
    QFETCH(QStringList, expected);
    QStringList actual;
    for (const auto &[key, value] : PageExchange::TableToMap(rows))
        actual.append(key + '=' + value);
    QCOMPARE(actual, expected);
}

void TestPageExchange::overlappingExchangesBothSucceed()
{
    // The star request and the order-state query run at once: neither
    // answer is sent before both requests have arrived (see init()).
    auto cookies = std::make_shared<CookieShare>();
    // Each exchange is created and used on the thread that runs it and shares just the cookies. A
    // failure is returned as a cell reading failed, so that the comparison on the test's own
    // thread reports it.
    auto run = [&](int stage, const char *path, const char *marker) {
        PageExchange ex(options(cookies));
        ex.LoadPage(stage, m_server->url(path));
        QList<QStringList> rows;
        const bool ok = ex.WaitForStage(stage, 20000) && ex.ReadTableCells(QString::fromLatin1(marker), true, rows);
        return ok ? rows : QList<QStringList>{{"failed"}};
    };
    // Left to choose, std::async may put a call off until get(), and the first request would then
    // wait for a second one not yet started. The futures also wait in their destructors, so
    // cookies, captured by reference, outlives both calls even if a comparison returns early.
    auto star = std::async(std::launch::async, run, kStageGetStar, "/tool/get_star.htm", "get_star");
    auto state =
        std::async(std::launch::async, run, kStageReturnOrderState, "/tool/order_state.php", "return_order_state");
    QCOMPARE(star.get(), (QList<QStringList>{{"star page"}}));
    QCOMPARE(state.get(), (QList<QStringList>{{"A1", "2"}}));
}

void TestPageExchange::cancelDuringParse()
{
    // Closing the window cancels the exchange while its answer is being
    // parsed: WaitForStage returns at once, nothing is published, and the
    // parse left behind finishes and frees itself.
    QCOMPARE(HtmlDocument::parsesRunning(), 0);
    PageExchange ex(options());
    // Ends the closer's loop when the wait returned without a parse having been seen; otherwise
    // join() could hang.
    std::atomic_bool finished{false};
    std::thread closer([&] {
        while (!finished && HtmlDocument::parsesRunning() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ex.cancel();
    });
    ex.LoadPage(kStageGetId, m_server->url("/tool/big.htm"));
    const bool arrived = ex.WaitForStage(kStageGetId, PageExchange::kFormAnswerTimeoutMs);
    finished = true;
    // The join comes before the checks on the outcome, because a failing QVERIFY returns from the
    // function, and destroying a thread that is still joinable terminates the program.
    closer.join();
    QVERIFY(!arrived);
    QVERIFY2(ex.lastResult().cancelled, qPrintable(ex.lastResult().error));
    QVERIFY(!ex.lastResult().timedOut);
    QVERIFY(!ex.document());
    // Polls for at most two minutes, so that the abandoned parse does not run on into the next
    // test.
    QTRY_COMPARE_WITH_TIMEOUT(HtmlDocument::parsesRunning(), 0, 120000);
}

CORVALA_TEST_CLASS(TestPageExchange)

#include "test_page_exchange.moc"
