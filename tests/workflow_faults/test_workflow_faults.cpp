// Every server exchange of the program against every fault corvala-shopd can
// inject. One table: for each exchange and fault, what the user is told
// (caption and text, exactly), whether the program goes offline, and which
// files of the documents folder may change (every other file is compared
// byte for byte with its state before the exchange).
//
// The start-up exchanges run through the window's start against one shared
// server that has a newer catalogue than the seeded cache; the member
// exchanges each get a server of their own, since a successful one (a page in
// an unexpected charset is read correctly) changes the shop's data.
#include "support/member_fixture.h"
#include "support/state_access.h"
#include "support/test_runner.h"
#include "support/workflow_fixture.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/version_list.h"
#include "core/common/password_digest.h"
#include "core/listviews/history_list_view.h"
#include "core/member/digest_protection.h"
#include "core/shell/settings_file.h"
#include "core/workflows/member_session.h"
#include "core/workflows/order_history.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTest>

#include <functional>

using namespace corvala;
using namespace corvala::testing;
using corvala::testing::ShopdRunner;

namespace {

// Time-outs of the runs here; the faults that hold or drip an answer are set
// well past them, so those cells end by the time-out and not by the fault.
constexpr int kTimeoutMs = 3000;
constexpr int kHoldMs = 9000;        // noanswer
constexpr int kDripPauseMs = 450;    // slow: 16 pieces, 7.2 s in all
constexpr qint64 kBodyCap = 2 << 20; // the client's page size cap in these runs
constexpr int kOversize = 3 << 20;   // oversize: the body padded to this

const QString kZhang = QStringLiteral("80001001"); // password 123456, five orders
const QString kZhangName = QStringLiteral("张伟");
const QString kZhangRecord = QStringLiteral("rudavur(80001001).txt");
const QString kDefaultRecord = QStringLiteral("rudavur(580927).txt");

// What every file of a folder (and its subfolders) holds: relative name ->
// SHA-256 of the bytes.
QMap<QString, QByteArray> folderHashes(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        QByteArray hash = "unreadable";
        if (f.open(QIODevice::ReadOnly))
            hash = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        out.insert(QDir(folder).relativeFilePath(path), hash);
    }
    return out;
}

// Names whose content differs (or that appeared or vanished), except those
// allowed to change.
QStringList changedFiles(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after,
                         const QStringList &allowed)
{
    QStringList out;
    QStringList names = before.keys() + after.keys();
    names.removeDuplicates();
    for (const QString &name : names)
        if (before.value(name) != after.value(name) && !allowed.contains(name))
            out << name;
    return out;
}

// Messages as "caption|text"; Yes/No questions the user answered are not
// reports of the outcome and are left out.
QStringList reports(const FakeUiPort &ui)
{
    QStringList out;
    for (const auto &m : ui.messages)
        if (m.buttons == MessageButtons::Ok)
            out << m.caption + QLatin1Char('|') + m.text;
    return out;
}

// An expected report matches exactly, or by its start when it ends in '*'.
bool reportsMatch(const QStringList &actual, const QStringList &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        const QString &e = expected[i];
        if (e.endsWith(QLatin1Char('*')) ? !actual[i].startsWith(e.chopped(1)) : actual[i] != e)
            return false;
    }
    return true;
}

// How a fault looks to the client.
enum class Seen {
    Lost,     // no usable answer: nothing, half of it, an error status, too late, too large
    Refused,  // a whole page, but without the answer's marker table
    Readable, // the answer, only in an unexpected form the client must read
};

struct Fault {
    const char *kind;
    int value;
    Seen seen;
};

const Fault kFaults[] = {{"noanswer", kHoldMs, Seen::Lost}, {"drop", 0, Seen::Lost},
                         {"truncate", 0, Seen::Lost},       {"http", 500, Seen::Lost},
                         {"nomarker", 0, Seen::Refused},    {"slow", kDripPauseMs, Seen::Lost},
                         {"charset", 0, Seen::Readable},    {"oversize", kOversize, Seen::Lost}};

// What one exchange leads to for each way of seeing a fault.
struct Outcome {
    QStringList reports;
    bool offline = false;
    QStringList mayChange; // files of the documents folder allowed to change; "*": any
    QString title;         // text the window title must contain; empty: not checked
};

struct Exchange {
    const char *name;
    bool member;      // a member exchange (own server) or part of the window's start
    const char *path; // the request the fault is set on
    Outcome lost, refused, readable;
    bool plain = false; // a plain file: marker tables and charsets do not apply
};

// The offline start's explanation.
const QString kOffline = QStringLiteral(
    "【温馨提示】获取远程影片列表超时！|现在工具显示得是本地缓存中的电影列表\n远程的电影列表可能比本地的更新\n"
    "您可以在检查网络后，重启Corvala\n也可以先选片后，再重启Corvala提交订单\n"
    "-----------------------------------------------------\n如果工具显示的更新日期是10天前的\n"
    "则表示您的本地的电影列表一定是旧的\n您可以联系我，手工取得最新的电影列表");
const QString kVersionListFailure =
    QStringLiteral("【温馨提示】获取影片列表超时！|请检查网络是否连通后，再重启Corvala！");
const QString kCatalogueFailure = QStringLiteral("【错误】获取远程电影列表失败|请检查您的网络状况，然后重启Corvala!");
const QString kLoginFailure =
    QStringLiteral("【错误】会员登录失败！|请检查您的网络状况，然后重启Corvala，然后再重新登录");
const QString kSubmitFailure =
    QStringLiteral("【错误】提交定单失败|请检查您的网络状况，然后重启Corvala，然后再提交定单!");
const QString kStartTitle = QStringLiteral("Corvala高清影视");
// A start refreshes the catalogue and then, on a worker of its own, the stars.
const QString kConfig = QStringLiteral("hdconfig.ini");
const QString kFilms = QStringLiteral("hdfilmnew.dat");
const QString kStars = QStringLiteral("hdstar.dat");
const QStringList kRefreshed{kFilms, kConfig, kStars};
const QStringList kStarsRefreshed{kConfig, kStars};
const QStringList kAny{QStringLiteral("*")};

const std::vector<Exchange> &exchanges()
{
    static const std::vector<Exchange> table = [] {
        std::vector<Exchange> t;
        // The start-up handshake: the shop's answer to "who am I".
        t.push_back({"handshake",
                     false,
                     "/tool/get_id.htm",
                     {{kOffline}, true, {}, {}},
                     {{kOffline}, true, {}, {}},
                     {{}, false, kAny, {}}});
        // The shop's details, fetched when the server's are newer.
        t.push_back({"shop details",
                     false,
                     "/tool/get_base.php",
                     {{kOffline}, true, {}, {}},
                     {{kOffline}, true, {}, {}},
                     {{}, false, kAny, kStartTitle}});
        // The film version list (a plain file).
        t.push_back({"version list",
                     false,
                     "/tool/hdfilmver.txt",
                     {{kVersionListFailure, kOffline}, true, {}, {}},
                     {{kVersionListFailure, kOffline}, true, {}, {}},
                     {{}, false, kAny, {}},
                     true});
        // The catalogue form's answer: the changed film's record.
        t.push_back({"catalogue refresh",
                     false,
                     "/tool/ypxx_query.php",
                     {{kCatalogueFailure}, true, kStarsRefreshed, {}},
                     {{kCatalogueFailure}, true, kStarsRefreshed, {}},
                     {{}, false, kAny, {}}});
        // The filter file (plain), after a successful refresh.
        t.push_back({"filter download",
                     false,
                     "/tool/hdfilter.txt",
                     {{}, false, kRefreshed, {}},
                     {{}, false, kRefreshed, {}},
                     {{}, false, kAny, {}},
                     true});
        // The star form's answer, the star cache being out of date.
        t.push_back({"star refresh",
                     false,
                     "/tool/star_query.php",
                     {{}, false, {kFilms, kConfig}, {}},
                     {{}, false, {kFilms, kConfig}, {}},
                     {{}, false, kAny, {}}});
        // Member exchanges.
        t.push_back({"login",
                     true,
                     "/tool/get_member_info.php",
                     {{}, true, {}, {}},
                     {{kLoginFailure}, false, {}, {}},
                     {{QStringLiteral("|会员登录成功！")}, false, kAny, kZhangName}});
        // The order list is refreshed first and kept in the member's record.
        t.push_back({"automatic login",
                     true,
                     "/tool/get_member_info.php",
                     {{}, true, {kZhangRecord}, {}},
                     {{kLoginFailure}, false, {kZhangRecord}, {}},
                     {{}, false, kAny, kZhangName}});
        t.push_back({"order states",
                     true,
                     "/tool/get_order_state.php",
                     {{}, true, {}, {}},
                     {{}, false, {}, {}},
                     {{}, false, kAny, {}}});
        // Browsing an order saves the draft first.
        t.push_back({"order details",
                     true,
                     "/tool/get_order_info.php",
                     {{}, true, {kDefaultRecord}, {}},
                     {{}, false, {kDefaultRecord}, {}},
                     {{}, false, kAny, {}}});
        t.push_back({"order submission",
                     true,
                     "/tool/order_submit.php",
                     {{kSubmitFailure}, true, {}, {}},
                     {{kSubmitFailure}, true, {}, {}},
                     {{QStringLiteral("【恭喜】提交定单成功!|定单号:*")}, false, kAny, {}}});
        t.push_back({"payment",
                     true,
                     "/tool/pay_order.php",
                     {{}, true, {}, {}},
                     {{}, false, {}, {}},
                     {{QStringLiteral("|会员支付成功！")}, false, kAny, {}}});
        t.push_back({"password change",
                     true,
                     "/tool/change_member_pwd.php",
                     {{}, true, {}, {}},
                     {{}, false, {}, {}},
                     {{QStringLiteral("|密码修改成功，请牢记您的新密码！")}, false, kAny, {}}});
        return t;
    }();
    return table;
}

const Exchange *exchangeNamed(const QString &name)
{
    for (const Exchange &e : exchanges())
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

} // namespace

class TestWorkflowFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyExchangeAgainstEveryFault_data();
    void everyExchangeAgainstEveryFault();
    void cleanupTestCase();

private:
    // Runs one member exchange; the folder's state is taken just before it.
    void runMemberExchange(const QString &name, const QString &kind, int value, MemberFixture &fx,
                           QMap<QString, QByteArray> &before);

    std::unique_ptr<ShopdRunner> m_shop; // newer than m_seed: one film changed
    QMap<QString, QByteArray> m_seed;    // the files a first start left
};

void TestWorkflowFaults::initTestCase()
{
    m_shop = std::make_unique<ShopdRunner>();
    QVERIFY(startShop(*m_shop));
    OnlineStart first(m_shop->baseUrl());
    first.seed({{QStringLiteral("hdfilm.dat"), QByteArray()}});
    first.start();
    QCOMPARE(first.results.value(QStringLiteral("handshake"), -2), 0);
    for (const QString &name : QDir(first.docs.path()).entryList(QDir::Files))
        m_seed.insert(name, first.bytes(name));
    QVERIFY(m_seed.value(QStringLiteral("hdfilmnew.dat")).size() > 102400);
    // One film changed since: every start refreshes the catalogue.
    const auto list = m_shop->get(QStringLiteral("/tool/hdfilmver.txt"));
    QVERIFY(list.ok);
    const std::set<int> ids = parseVersionList(list.body).ids;
    QVERIFY(ids.size() > 100);
    QVERIFY(m_shop->bumpFilms({*std::next(ids.begin(), 7)}));
}

void TestWorkflowFaults::cleanupTestCase()
{
    m_shop.reset();
}

void TestWorkflowFaults::everyExchangeAgainstEveryFault_data()
{
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("expectedReports");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QStringList>("mayChange");
    QTest::addColumn<QString>("title");
    for (const Exchange &e : exchanges()) {
        for (const Fault &f : kFaults) {
            Seen seen = f.seen;
            if (e.plain && seen == Seen::Refused)
                seen = Seen::Readable;
            const Outcome &o = seen == Seen::Lost ? e.lost : seen == Seen::Refused ? e.refused : e.readable;
            QTest::addRow("%s, %s", e.name, f.kind) << QString::fromLatin1(e.name) << QString::fromLatin1(f.kind)
                                                    << f.value << o.reports << o.offline << o.mayChange << o.title;
        }
    }
}

void TestWorkflowFaults::everyExchangeAgainstEveryFault()
{
    QFETCH(QString, exchange);
    QFETCH(QString, kind);
    QFETCH(int, value);
    QFETCH(QStringList, expectedReports);
    QFETCH(bool, offline);
    QFETCH(QStringList, mayChange);
    QFETCH(QString, title);
    const Exchange *e = exchangeNamed(exchange);
    QVERIFY(e);

    QStringList shown;
    bool wentOffline = false;
    QString windowTitle;
    QMap<QString, QByteArray> before, after;
    if (e->member) {
        MemberFixture fx;
        QString error;
        QVERIFY2(fx.start(&error), qPrintable(error));
        runMemberExchange(exchange, kind, value, fx, before);
        if (QTest::currentTestFailed())
            return;
        shown = reports(fx.ui);
        wentOffline = fx.state->run().offline;
        windowTitle = fx.state->controls().windowTitle();
        after = folderHashes(fx.docs.path());
    } else {
        QVERIFY(m_shop->clearFaults());
        QVERIFY(m_shop->setFault(QString::fromLatin1(e->path), kind, value));
        OnlineStart run(m_shop->baseUrl());
        run.ctx->timeouts.pageMs = kTimeoutMs;
        run.ctx->timeouts.formAnswerMs = kTimeoutMs;
        run.ctx->timeouts.downloadMs = kTimeoutMs;
        run.ctx->http.maxBodyBytes = kBodyCap;
        run.seed(m_seed);
        // The shop's details are fetched only when the server's are newer, the
        // stars only when the star cache is out of date.
        const bool newerDetails = exchange == QLatin1String("shop details");
        if (newerDetails)
            QVERIFY(m_shop->setMeta(QStringLiteral("BASE_ID"), QStringLiteral("2")));
        if (exchange == QLatin1String("star refresh"))
            QVERIFY(run.settings().write(settings::kStarId, 0));
        before = folderHashes(run.docs.path());
        const int ypxxBefore = run.settings().read(settings::kYpxxId);
        const int starBefore = run.settings().read(settings::kStarId);
        run.start();
        // Where the cache files must stay, so must the versions that describe
        // them (hdconfig.ini itself may change for the other files' sake).
        if (!mayChange.contains(kFilms) && !mayChange.contains(QStringLiteral("*")))
            QCOMPARE(run.settings().read(settings::kYpxxId), ypxxBefore);
        if (!mayChange.contains(kStars) && !mayChange.contains(QStringLiteral("*")))
            QCOMPARE(run.settings().read(settings::kStarId), starBefore);
        QVERIFY(m_shop->clearFaults());
        if (newerDetails)
            QVERIFY(m_shop->setMeta(QStringLiteral("BASE_ID"), QStringLiteral("1")));
        shown = reports(run.ui);
        wentOffline = run.state->run().offline;
        windowTitle = run.state->controls().windowTitle();
        after = folderHashes(run.docs.path());
    }

    QVERIFY2(reportsMatch(shown, expectedReports),
             qPrintable(QStringLiteral("shown:\n  %1\nexpected:\n  %2")
                            .arg(shown.join(QStringLiteral("\n  ")), expectedReports.join(QStringLiteral("\n  ")))));
    QCOMPARE(wentOffline, offline);
    if (!mayChange.contains(QStringLiteral("*"))) {
        const QStringList changed = changedFiles(before, after, mayChange);
        QVERIFY2(changed.isEmpty(), qPrintable(QStringLiteral("changed: ") + changed.join(QStringLiteral(", "))));
    }
    if (!title.isEmpty())
        QVERIFY2(windowTitle.contains(title), qPrintable(windowTitle));
}

void TestWorkflowFaults::runMemberExchange(const QString &name, const QString &kind, int value, MemberFixture &fx,
                                           QMap<QString, QByteArray> &before)
{
    const Exchange *e = exchangeNamed(name);
    const QString path = QString::fromLatin1(e->path);
    const QString orders = fx.defaultRecordPath();
    if (name == QLatin1String("automatic login")) {
        const QString mine = fx.memberRecordPath(kZhang);
        MemberFixture::writeValue(fx.docFile(QStringLiteral("hdconfig.ini")), QStringLiteral("BASE_CFG"),
                                  QStringLiteral("CFG_FILE"), QStringLiteral("rudavur(80001001).txt"));
        MemberFixture::writeValue(mine, QStringLiteral("SUBMIT_ORDER"), QStringLiteral("COUNT"), QStringLiteral("1"));
        MemberFixture::writeValue(mine, QStringLiteral("SUBMIT_ORDER"), QStringLiteral("ORDER_01"),
                                  QStringLiteral("0312100001"));
        MemberFixture::writeValue(mine, QStringLiteral("TEMP_ORDER"), QStringLiteral("VIP_LOGIN"), QStringLiteral("1"));
        MemberFixture::writeValue(mine, QStringLiteral("TEMP_ORDER"), QStringLiteral("VIP_CARD"), kZhang);
        MemberFixture::writeValue(mine, QStringLiteral("TEMP_ORDER"), QStringLiteral("VIP_PWD"),
                                  DigestProtector(fx.data.path()).protect(passwordDigest(QStringLiteral("123456"))));
    } else if (name == QLatin1String("order states") || name == QLatin1String("order details")) {
        MemberFixture::writeValue(orders, QStringLiteral("SUBMIT_ORDER"), QStringLiteral("COUNT"), QStringLiteral("2"));
        MemberFixture::writeValue(orders, QStringLiteral("SUBMIT_ORDER"), QStringLiteral("ORDER_01"),
                                  QStringLiteral("0801100003"));
        MemberFixture::writeValue(orders, QStringLiteral("SUBMIT_ORDER"), QStringLiteral("ORDER_02"),
                                  QStringLiteral("0312100001"));
    }
    fx.open();
    fx.context->timeouts.pageMs = kTimeoutMs;
    fx.context->http.maxBodyBytes = kBodyCap;
    MainState &s = *fx.state;
    if (name == QLatin1String("payment") || name == QLatin1String("password change")) {
        fx.login(kZhang, QStringLiteral("123456"));
        QVERIFY(s.login().loggedIn);
    }
    if (name == QLatin1String("payment")) {
        const QString order = QStringLiteral("0312100001");
        int row = -1;
        for (int r = 0; r < s.historyList().GetItemCount(); ++r)
            if (s.historyList().GetItemText(r, HistoryColumn::OrderNumber) == order)
                row = r;
        QVERIFY(row >= 0);
        addHistoryRow(s.historyList(), HistoryRow{order, QStringLiteral("12部"), QStringLiteral("未付款"), QString(),
                                                  QString(), HistoryLook::Unpaid});
        onHistoryDoubleClick(*fx.context, row);
        QVERIFY(s.browsing().active);
        testing::arrange(s).draft.diskSizeChoice = 0; // one 500G disk: what the card holds
        testing::arrange(s).draft.diskCountChoice = 0;
    }
    if (name == QLatin1String("order submission")) {
        testing::arrange(s).draft.selected = {1003};
        s.setTotalText(QStringLiteral("10.00G"));
        testing::arrange(s).data.buyerName = QStringLiteral("张三");
        testing::arrange(s).data.buyerTel = QStringLiteral("13912345678");
        s.diskSizeCombo().setCurrentIndex(0);
        s.diskCountCombo().setCurrentIndex(0);
        fx.ui.defaultAnswer = MessageAnswer::Yes;
    }
    if (name == QLatin1String("password change"))
        fx.ui.passwordResults.enqueue({true, QStringLiteral("123456"), QStringLiteral("abcdef12")});

    QMap<QString, QString> stored;
    for (const char *key : {"VIP_LOGIN", "VIP_CARD", "VIP_PWD"})
        stored.insert(QLatin1String(key), MemberFixture::readValue(fx.memberRecordPath(kZhang),
                                                                   QStringLiteral("TEMP_ORDER"), QLatin1String(key)));
    QVERIFY(fx.shop.setFault(path, kind, value));
    fx.ui.messages.clear();
    before = folderHashes(fx.docs.path());
    if (name == QLatin1String("login"))
        fx.login(kZhang, QStringLiteral("123456"));
    else if (name == QLatin1String("automatic login") || name == QLatin1String("order states"))
        fillHistory(*fx.context, true);
    else if (name == QLatin1String("order details"))
        onHistoryDoubleClick(*fx.context, 0);
    else if (name == QLatin1String("order submission"))
        fx.controller->onCommand(ctl::SubmitButton);
    else if (name == QLatin1String("payment"))
        fx.controller->onCommand(ctl::PayButton);
    else if (name == QLatin1String("password change"))
        fx.controller->onCommand(ctl::PasswordButton);
    else
        QFAIL(qPrintable(QStringLiteral("no way to run ") + name));
    QVERIFY(fx.shop.clearFaults());
    if (name == QLatin1String("automatic login") && kind != QLatin1String("charset")) {
        // The order list may be rewritten, the stored login must stay.
        const QString mine = fx.memberRecordPath(kZhang);
        for (const char *key : {"VIP_LOGIN", "VIP_CARD", "VIP_PWD"})
            QCOMPARE(MemberFixture::readValue(mine, QStringLiteral("TEMP_ORDER"), QLatin1String(key)),
                     stored.value(key));
    }
    // The request was made, so the fault was met.
    QVERIFY(!fx.shop.requests(path).isEmpty());
}

CORVALA_TEST_CLASS(TestWorkflowFaults)
CORVALA_TEST_GUILESS_MAIN(TestWorkflowFaults)
#include "test_workflow_faults.moc"
