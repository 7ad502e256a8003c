// Every server address for the main shop's build and for an agent's build,
// with and without sub-cards, and the encoding of the values put into them.
#include "core/exchange/server_paths.h"
#include "support/test_runner.h"

#include <QTest>

#include <functional>
#include <map>

using namespace corvala;

namespace {

// paths() passes one of these two ids as the build's own id and always passes kMainShop as the
// main shop's id, so the two must differ for the agent cases to mean anything. The expected
// addresses spell out 800001 and 812345 as digits, so a change here also needs a change in the
// table of paths_data().
constexpr int kMainShop = 800001;
constexpr int kAgent = 812345;
// Has no trailing slash because the expected addresses are built by appending "/tool/..." directly
// to it.
const QString kBase = QStringLiteral("https://shop.example");
// Card number and digest hold only letters and digits, so encoding leaves them unchanged and the
// login text in paths_data() can repeat them literally.
const QString kCard = QStringLiteral("13800138000");
const QString kDigest = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kNewDigest = QStringLiteral("fedcba9876543210fedcba9876543210");
// Non-ASCII characters and a space together exercise the encoding of proxy_name: the UTF-8 bytes
// become %E5%85%89%E5%BD%B1, the space %20 and the last character %E5%BA%97.
const QString kShopName = QStringLiteral("光影 店");

using PathOf = std::function<QString(const ServerPaths &, bool subCard)>;

// Ties a page name to the call that builds its address, so one test body can cover them all. The
// keys must match the page names in the rows of paths_data(): a row without an entry fails, while
// an entry without a row is simply not run. Lambdas that leave the bool unnamed call methods that
// take no sub-card flag.
const std::map<QString, PathOf> &pages()
{
    // Static, so repeated calls return the same map. paths() relies on this when it compares an
    // iterator from one call with end() from another.
    static const std::map<QString, PathOf> table = {
        {"start", [](const ServerPaths &p, bool) { return p.startPage(); }},
        {"versions", [](const ServerPaths &p, bool) { return p.versionList(); }},
        {"filters", [](const ServerPaths &p, bool) { return p.filterList(); }},
        {"catalogue", [](const ServerPaths &p, bool) { return p.catalogueRequestPage(); }},
        {"stars", [](const ServerPaths &p, bool) { return p.starRequestPage(); }},
        {"shop details", [](const ServerPaths &p, bool) { return p.shopDetailsPage(); }},
        {"login", [](const ServerPaths &p, bool s) { return p.memberInfo(kCard, kDigest, s); }},
        {"order", [](const ServerPaths &p, bool s) { return p.orderPage(s); }},
        {"order states", [](const ServerPaths &p, bool) { return p.orderStates(QStringLiteral("2024A1,2024B2")); }},
        {"order details", [](const ServerPaths &p, bool s) { return p.orderDetails(QStringLiteral("2024A1"), s); }},
        {"pay",
         [](const ServerPaths &p, bool s) {
             // The last argument is 123 only where sub-card pages are in use, otherwise 0. The
             // main shop with the flag set must therefore still end in rand=0, while the agent
             // with sub-cards ends in rand=123.
             return p.payOrder(kCard, kDigest, QStringLiteral("2024A1"), s, p.usesSubCardPages(s) ? 123 : 0);
         }},
        {"password", [](const ServerPaths &p, bool s) { return p.changePassword(kCard, kDigest, kNewDigest, s); }},
        {"use tool", [](const ServerPaths &p, bool) { return p.useToolPage(); }},
        {"contact", [](const ServerPaths &p, bool) { return p.contactPage(); }},
        {"qr code", [](const ServerPaths &p, bool) { return p.qrCodePage(); }},
        {"help", [](const ServerPaths &p, bool) { return p.helpPage(); }},
        {"privilege", [](const ServerPaths &p, bool) { return p.memberPrivilegePage(); }},
        {"member card", [](const ServerPaths &p, bool s) { return p.memberCardPage(kCard, kDigest, s, kShopName); }},
        {"film", [](const ServerPaths &p, bool) { return p.filmPage(1234); }},
        {"detail 888", [](const ServerPaths &p, bool s) { return p.detailPage(888, kCard, kDigest, s, kShopName); }},
        {"detail 668", [](const ServerPaths &p, bool s) { return p.detailPage(668, kCard, kDigest, s, kShopName); }},
        {"detail film", [](const ServerPaths &p, bool s) { return p.detailPage(42, kCard, kDigest, s, kShopName); }},
        {"top up",
         [](const ServerPaths &p, bool s) { return p.topUpPage(s, QStringLiteral("http://agent.example/pay.htm")); }},
    };
    return table;
}

} // namespace

// Qt Test runs the private slots as tests. A slot with the suffix _data fills the table for the
// slot of the same name, which then runs once per table row.
class TestServerPaths : public QObject {
    Q_OBJECT

private slots:
    void paths_data();
    void paths();
    void queryValuesEncoded();
    void offlinePages();
    void trailingSlashOfBaseDropped();
    void topUpAcceptsOnlyWebAddresses_data();
    void topUpAcceptsOnlyWebAddresses();
};

void TestServerPaths::paths_data()
{
    // The order of the columns is the order in which values are streamed into each row below, and
    // their names and types must agree with the QFETCH lines in paths().
    QTest::addColumn<int>("proxyId");
    QTest::addColumn<bool>("subCard");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected");

    const QString b = kBase;
    const QString login = "vip=13800138000&pwd=0123456789abcdef0123456789abcdef";

    // Three addresses serve four cases, because the main shop's address is expected with and
    // without the sub-card flag.
    struct Row {
        const char *page;
        QString main;     // main shop's build
        QString agent;    // agent, no sub-cards
        QString agentSub; // agent with sub-cards
    };
    // Sub-cards move a page from /tool/ to /tool2/, and some of those pages also gain proxy_id;
    // order and order details do not. Parameter order counts, as whole strings are compared: in
    // pay, proxy_id comes before rand. Detail 888 must match help and detail 668 must match member
    // card, while 42 is an ordinary film.
    const Row rows[] = {
        {"start", b + "/tool/get_id.htm", b + "/tool/get_id.htm", b + "/tool/get_id.htm"},
        {"versions", b + "/tool/hdfilmver.txt", b + "/tool/hdfilmver.txt", b + "/tool/hdfilmver.txt"},
        {"filters", b + "/tool/hdfilter.txt", b + "/tool/hdfilter.txt", b + "/tool/hdfilter.txt"},
        {"catalogue", b + "/tool/get_ypxx.htm", b + "/tool/get_ypxx.htm", b + "/tool/get_ypxx.htm"},
        {"stars", b + "/tool/get_star.htm", b + "/tool/get_star.htm", b + "/tool/get_star.htm"},
        {"shop details", b + "/tool/get_base.php?id=800001", b + "/tool/get_base.php?id=812345",
         b + "/tool/get_base.php?id=812345"},
        {"login", b + "/tool/get_member_info.php?" + login, b + "/tool/get_member_info.php?" + login,
         b + "/tool2/get_member_info.php?" + login + "&proxy_id=812345"},
        {"order", b + "/tool/addtoolcard.htm", b + "/tool/addtoolcard.htm", b + "/tool2/addtoolcard.htm"},
        {"order states", b + "/tool/get_order_state.php?order_id=2024A1,2024B2",
         b + "/tool/get_order_state.php?order_id=2024A1,2024B2",
         b + "/tool/get_order_state.php?order_id=2024A1,2024B2"},
        {"order details", b + "/tool/get_order_info.php?order_id=2024A1",
         b + "/tool/get_order_info.php?order_id=2024A1", b + "/tool2/get_order_info.php?order_id=2024A1"},
        {"pay", b + "/tool/pay_order.php?" + login + "&order=2024A1&rand=0",
         b + "/tool/pay_order.php?" + login + "&order=2024A1&rand=0",
         b + "/tool2/pay_order.php?" + login + "&order=2024A1&proxy_id=812345&rand=123"},
        {"password", b + "/tool/change_member_pwd.php?" + login + "&pwd_new=" + kNewDigest,
         b + "/tool/change_member_pwd.php?" + login + "&pwd_new=" + kNewDigest,
         b + "/tool2/change_member_pwd.php?" + login + "&pwd_new=" + kNewDigest + "&proxy_id=812345"},
        {"use tool", b + "/tool/use_tool.htm", b + "/tool/use_tool.htm", b + "/tool/use_tool.htm"},
        {"contact", b + "/tool/lxr.htm", b + "/tool/lxr.php?pid=812345", b + "/tool/lxr.php?pid=812345"},
        {"qr code", b + "/tool/weixing.htm", b + "/tool/weixing.php?id=812345", b + "/tool/weixing.php?id=812345"},
        {"help", b + "/qubrahelp.htm", b + "/qubraproxy.htm", b + "/qubraproxy.htm"},
        {"privilege", b + "/viphelp.htm", b + "/viphelp.htm", b + "/viphelp.htm"},
        {"member card", b + "/tool/viewmemcard.php?" + login, b + "/viewmovie.php?tid=668",
         b + "/tool2/viewmemcard.php?" + login + "&proxy_id=812345&proxy_name=%E5%85%89%E5%BD%B1%20%E5%BA%97"},
        {"film", b + "/movie/M1234.htm", b + "/viewmovie.php?tid=1234", b + "/viewmovie.php?tid=1234"},
        {"detail 888", b + "/qubrahelp.htm", b + "/qubraproxy.htm", b + "/qubraproxy.htm"},
        {"detail 668", b + "/tool/viewmemcard.php?" + login, b + "/viewmovie.php?tid=668",
         b + "/tool2/viewmemcard.php?" + login + "&proxy_id=812345&proxy_name=%E5%85%89%E5%BD%B1%20%E5%BA%97"},
        {"detail film", b + "/movie/M42.htm", b + "/viewmovie.php?tid=42", b + "/viewmovie.php?tid=42"},
        {"top up", b + "/vipcharge.htm", b + "/vipcharge.htm", "http://agent.example/pay.htm"},
    };
    // Each page yields four test rows, and the differing prefixes keep their names apart in the
    // test output.
    for (const Row &row : rows) {
        QTest::addRow("main shop: %s", row.page) << kMainShop << false << row.page << row.main;
        // The main shop's build ignores a sub-card flag.
        QTest::addRow("main shop, sub-card: %s", row.page) << kMainShop << true << row.page << row.main;
        QTest::addRow("agent: %s", row.page) << kAgent << false << row.page << row.agent;
        QTest::addRow("agent, sub-cards: %s", row.page) << kAgent << true << row.page << row.agentSub;
    }
}

void TestServerPaths::paths()
{
    QFETCH(int, proxyId);
    QFETCH(bool, subCard);
    QFETCH(QString, page);
    QFETCH(QString, expected);

    const ServerPaths paths(kBase, proxyId, kMainShop);
    QCOMPARE(paths.isAgentBuild(), proxyId != kMainShop);
    const auto it = pages().find(page);
    // QVERIFY leaves the function on failure, so the next line does not dereference end() when a
    // page name has no entry.
    QVERIFY(it != pages().end());
    QCOMPARE(it->second(paths, subCard), expected);
}

// Unencoded, the & in "a b&c=d" would end the vip value and start a parameter named c.
void TestServerPaths::queryValuesEncoded()
{
    const ServerPaths main(kBase, kMainShop, kMainShop);
    QCOMPARE(main.memberInfo(QStringLiteral("a b&c=d"), QStringLiteral("x/y?z#"), false),
             kBase + "/tool/get_member_info.php?vip=a%20b%26c%3Dd&pwd=x%2Fy%3Fz%23");
    // The comma stays as it is because it separates order numbers, while & and = inside the list
    // become %26 and %3D.
    QCOMPARE(main.orderStates(QStringLiteral("1,2&admin=1")),
             kBase + "/tool/get_order_state.php?order_id=1,2%26admin%3D1");
    QCOMPARE(main.orderDetails(QStringLiteral("订单"), false),
             kBase + "/tool/get_order_info.php?order_id=%E8%AE%A2%E5%8D%95");
}

void TestServerPaths::offlinePages()
{
    // Both builds are tried because they use different contact and QR code pages when a base
    // address is set.
    for (int proxy : {kMainShop, kAgent}) {
        const ServerPaths offline(QString(), proxy, kMainShop);
        QCOMPARE(offline.contactPage(), QStringLiteral("about:blank"));
        QCOMPARE(offline.qrCodePage(), QStringLiteral("about:blank"));
    }
}

void TestServerPaths::trailingSlashOfBaseDropped()
{
    const ServerPaths paths(QStringLiteral("http://shop.example/"), kMainShop, kMainShop);
    QCOMPARE(paths.baseUrl(), QStringLiteral("http://shop.example"));
    QCOMPARE(paths.startPage(), QStringLiteral("http://shop.example/tool/get_id.htm"));
}

void TestServerPaths::topUpAcceptsOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("shopUrl");
    QTest::addColumn<QString>("expected");

    QTest::newRow("https") << "https://agent.example/charge?x=1"
                           << "https://agent.example/charge?x=1";
    // Surrounding blanks are removed and the scheme is accepted in any case, but its capitals are
    // kept in the result.
    QTest::newRow("upper-case scheme, blanks") << " HTTP://agent.example/ "
                                               << "HTTP://agent.example/";
    // A drive letter and colon look like a URL scheme, so a check for the mere presence of a
    // scheme would not be enough.
    QTest::newRow("program path") << "C:\\Windows\\evil.exe"
                                  << "";
    QTest::newRow("local file") << "file:///etc/passwd"
                                << "";
    QTest::newRow("script") << "javascript:alert(1)"
                            << "";
    // The scheme is acceptable here, so this row needs the host to be checked as well.
    QTest::newRow("no host") << "http://"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestServerPaths::topUpAcceptsOnlyWebAddresses()
{
    QFETCH(QString, shopUrl);
    QFETCH(QString, expected);
    // Only an agent with sub-cards uses the shop's own top-up address; the other builds get
    // /vipcharge.htm whatever is passed, as the "top up" row in paths_data() shows.
    const ServerPaths agent(kBase, kAgent, kMainShop);
    QCOMPARE(agent.topUpPage(true, shopUrl), expected);
}

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file, and it
// must come after the class definition.
CORVALA_TEST_CLASS(TestServerPaths)
CORVALA_TEST_GUILESS_MAIN(TestServerPaths)
#include "test_server_paths.moc"
