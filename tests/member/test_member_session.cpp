// Member sessions against corvala-shopd: login and the personal record switch,
// the automatic login, order submission, the order history and its states,
// browsing an order, payment and password change.

#include "support/film_list_rows.h"
#include "support/member_fixture.h"
#include "support/state_access.h"
#include "support/test_runner.h"

#include "core/catalogue/film_line.h"
#include "core/common/password_digest.h"
#include "core/common/text_rules.h"
#include "core/exchange/page_exchange.h"
#include "core/exchange/worker_host.h"
#include "core/listviews/history_list_view.h"
#include "core/member/digest_protection.h"
#include "core/selection/film_filter.h"
#include "core/shell/settings_file.h"
#include "core/workflows/main_controller.h"
#include "core/workflows/member_payment.h"
#include "core/workflows/member_session.h"
#include "core/workflows/order_history.h"
#include "core/workflows/order_submission.h"
#include "core/workflows/workflow_context.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace corvala;
using namespace corvala::testing;

namespace {

// Accounts that the test server knows. The tests use one or another according to whether its
// password is ordinary, the default one, or equal to the card number, since the last two lead to a
// prompt to change it.
const QString kZhang = QStringLiteral("80001001"); // password 123456, 5 orders, 500.00G
const QString kLi = QStringLiteral("80001002");    // the default password
const QString kWang = QStringLiteral("80001003");  // password = card number, 1 order
// Sections of the personal record. The first holds the draft and the automatic login, the second
// the watched marks (USE_SET set by the user, SYS_SET from orders), the third the order numbers as
// COUNT plus ORDER_01, ORDER_02 and so on.
const QString kTemp = QStringLiteral("TEMP_ORDER");
const QString kAlready = QStringLiteral("ALREADY_SET");
const QString kSubmit = QStringLiteral("SUBMIT_ORDER");
const QString kLoginOk = QStringLiteral("会员登录成功！");

// A macro and not a function, because QVERIFY2 returns from the function it stands in: in a helper
// it would leave only the helper and the test would go on without a server. The do-while makes it
// one statement.
#define START_SHOP(fx)                                                                                                 \
    do {                                                                                                               \
        QString error_;                                                                                                \
        QVERIFY2((fx).start(&error_), qPrintable(error_));                                                             \
    } while (false)

// A table of a server page, read the way the client reads it.
QList<QStringList> serverTable(const QString &url, int stage, const QString &table)
{
    // A private exchange leaves the client's own page state alone, but the server still logs the
    // request. A test that counts requests must count before calling this or clear the log
    // afterwards. A page that does not come within ten seconds gives an empty list.
    PageExchange exchange;
    exchange.LoadPage(stage, url);
    QList<QStringList> rows;
    if (exchange.WaitForStage(stage, 10000))
        exchange.ReadTableCells(table, false, rows);
    return rows;
}

// Asks the server itself which films a member has ordered, by fetching the login page with the
// password's digest and parsing the first cell of the table. The expected value is thus
// independent of what the client merged. A missing table or cell gives an empty set, so callers
// that need films check for that.
std::set<int> serverWatched(const MemberFixture &fx, const QString &card, const QString &password)
{
    const auto rows = serverTable(QStringLiteral("%1/tool/get_member_info.php?vip=%2&pwd=%3")
                                      .arg(fx.shop.baseUrl(), card, passwordDigest(password)),
                                  kStageReturnMemInfo, QStringLiteral("return_already_set"));
    return rows.isEmpty() || rows.first().isEmpty() ? std::set<int>{} : parseIdList(rows.first().first());
}

// The server may list films that the loaded catalogue does not hold. The client's ordered set is
// compared with this intersection and not with the raw server list.
std::set<int> inCatalogue(const MainState &s, const std::set<int> &ids)
{
    std::set<int> out;
    for (int id : ids)
        if (s.catalogue().contains(id))
            out.insert(id);
    return out;
}

// Order numbers from top to bottom, so a comparison also checks the row order and reveals
// duplicates.
QStringList historyNumbers(const MainState &s)
{
    QStringList numbers;
    for (int row = 0; row < s.historyList().GetItemCount(); ++row)
        numbers << s.historyList().GetItemText(row, HistoryColumn::OrderNumber);
    return numbers;
}

// Gives the first matching row, or -1 when the order is not listed.
int historyRowOf(const MainState &s, const QString &number)
{
    return historyNumbers(s).indexOf(number);
}

// Turns the shown rows into a set, for checks on which films the filter lets through, whatever the
// sort order.
std::set<int> shownIds(const MainState &s)
{
    const QList<int> ids = shownFilmIds(s);
    return std::set<int>(ids.begin(), ids.end());
}

// Reads hdconfig.ini from disk, so it sees what was really written and not what the state holds in
// memory.
QString settingsValue(const MemberFixture &fx, const QString &key)
{
    return MemberFixture::readValue(fx.docFile(QStringLiteral("hdconfig.ini")), QStringLiteral("BASE_CFG"), key);
}

// The record's text, to look for things that must never be in it.
QString recordText(const QString &path)
{
    // Works on the raw bytes so that even a leftover key name is found, which reading a single
    // value would not reveal. A file with the UTF-16 mark is decoded from its third byte; any
    // other is taken as UTF-8.
    const QByteArray bytes = readBytes(path);
    if (!bytes.startsWith("\xFF\xFE"))
        return QString::fromUtf8(bytes);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
}

// Reduces the recorded messages to caption and text, so that one comparison covers their number,
// order and wording.
QList<QPair<QString, QString>> messagesOf(const FakeUiPort &ui)
{
    QList<QPair<QString, QString>> out;
    for (const auto &m : ui.messages)
        out.append({m.caption, m.text});
    return out;
}

} // namespace

// Most tests follow one pattern: start the server, write record or settings values, open the
// fixture, log in, then drive the controller. Files have to be written before open(), which reads
// them. Results are checked in three places: the state in memory, the files on disk and the
// server's log of requests. The user's side is played by a fake port whose answers are queued
// beforehand and whose messages are recorded.
class TestMemberSession : public QObject {
    Q_OBJECT

private slots:
    void firstLoginMovesTheDefaultRecord();
    void loginWithAnExistingMemberFile();
    void switchingMembersLeavesTheFirstFileAlone();
    void refusedLogin_data();
    void refusedLogin();
    void offlineLoginSendsNothing();
    void agentSubCardLogin();
    void automaticLogin_data();
    void automaticLogin();
    void defaultPasswordOffersTheChange();
    void autoLoginSwitchSealsTheDigest();
    void orderSubmittedEndToEnd();
    void submissionChecks_data();
    void submissionChecks();
    void submissionFieldsOfEachBuild_data();
    void submissionFieldsOfEachBuild();
    void submissionFailuresRecordNothing_data();
    void submissionFailuresRecordNothing();
    void stateRefreshDropsUnknownStates();
    void browsingAnOrderWithMissingFilms();
    void payment();
    void topUp_data();
    void topUp();
    void passwordChange_data();
    void passwordChange();
    void workersOnTheirOwnThreads();
    void wholeSessionThroughTheWindow();
};

// With no file for the member yet, the login takes over the default record: its contents turn up
// under the member's file name and the default file is gone. The settings then name the new file,
// so that the next start finds it.
void TestMemberSession::firstLoginMovesTheDefaultRecord()
{
    MemberFixture fx;
    START_SHOP(fx);
    const QString def = fx.defaultRecordPath();
    MemberFixture::writeValue(def, kTemp, QStringLiteral("YP_SET"), QStringLiteral("1001,1002"));
    MemberFixture::writeValue(def, kTemp, QStringLiteral("NAME"), QStringLiteral("老王"));
    MemberFixture::writeValue(def, kAlready, QStringLiteral("USE_SET"), QStringLiteral("1199"));
    fx.open();
    // Shows that the draft was loaded from the default record before the login, so what is found
    // in the member file later came from there.
    QCOMPARE(fx.state->draft().selected, (std::set<int>{1001, 1002}));

    fx.login(kZhang, QStringLiteral("123456"));
    MainState &s = *fx.state;
    QVERIFY(s.login().loggedIn);
    const QString memberFile = fx.memberRecordPath(kZhang);
    QVERIFY(!QFileInfo::exists(def));
    QVERIFY(QFileInfo::exists(memberFile));
    QCOMPARE(fx.personalPath(), memberFile);
    QCOMPARE(settingsValue(fx, QStringLiteral("CFG_FILE")), QStringLiteral("rudavur(80001001).txt"));
    // The draft and the watched marks came along with the file.
    QCOMPARE(MemberFixture::readValue(memberFile, kTemp, QStringLiteral("YP_SET")), QStringLiteral("1001,1002"));
    QCOMPARE(MemberFixture::readValue(memberFile, kTemp, QStringLiteral("NAME")), QStringLiteral("老王"));
    QCOMPARE(MemberFixture::readValue(memberFile, kAlready, QStringLiteral("USE_SET")), QStringLiteral("1199"));
    QCOMPARE(MemberFixture::readValue(memberFile, QStringLiteral("TIPS"), QStringLiteral("README")),
             QStringLiteral("该文件保存了，尊敬的会员：张伟(会员卡号：80001001)"));

    // Member data, the server's password digest only.
    QCOMPARE(s.login().member.name, QStringLiteral("张伟"));
    QCOMPARE(s.login().member.cardCapacity, QStringLiteral("500.00G"));
    // Counted before serverWatched() is called further down, since that helper requests the same
    // page and would raise the number to two.
    const auto logins = fx.shop.requests(QStringLiteral("/tool/get_member_info.php"));
    QCOMPARE(logins.size(), 1);
    QCOMPARE(logins.first().queryValue(QStringLiteral("pwd")), passwordDigest(QStringLiteral("123456")));
    // The name stored in the draft is kept over the one the server sends, while the telephone,
    // which the record did not have, is filled from the member's data.
    QCOMPARE(s.data().buyerName, QStringLiteral("老王"));
    QCOMPARE(s.data().buyerTel, QStringLiteral("13800138001"));

    // Order list and watched list merged into the list and the record.
    const QStringList numbers{"0312100001", "0520100002", "0801100003", "1002100004", "1105100005"};
    QCOMPARE(historyNumbers(s), numbers);
    QCOMPARE(MemberFixture::readValue(memberFile, kSubmit, QStringLiteral("COUNT")), QStringLiteral("5"));
    QCOMPARE(MemberFixture::readValue(memberFile, kSubmit, QStringLiteral("ORDER_05")), QStringLiteral("1105100005"));
    const int paidRow = historyRowOf(s, QStringLiteral("0801100003"));
    QCOMPARE(s.historyList().GetItemText(paidRow, HistoryColumn::State), QStringLiteral("已付款"));
    // The date is cut from the order number: 0801100003 starts with month 08 and day 01.
    QCOMPARE(s.historyList().GetItemText(paidRow, HistoryColumn::Date), QStringLiteral("08-01"));
    const std::set<int> ordered = inCatalogue(s, serverWatched(fx, kZhang, QStringLiteral("123456")));
    QVERIFY(!ordered.empty());
    QCOMPARE(s.watched().byOrder, ordered);
    QCOMPARE(MemberFixture::readValue(memberFile, kAlready, QStringLiteral("SYS_SET")), formatIdList(ordered));
    // The set of ordered films and the flag on each catalogue entry are kept separately, so both
    // are checked.
    for (int id : ordered)
        QVERIFY(s.catalogue().find(id)->watched);

    // Gauge, title, controls, the card page and the welcome.
    const GaugeState g = s.controls().gauge(ctl::CardGauge);
    QCOMPARE(g.start, (Rgb{0, 100, 0}));
    QCOMPARE(g.caption, QStringLiteral("500.00G"));
    // The card holds 500 GB and the gauge shows the unfilled part. A remainder of 0.75 means a
    // quarter is filled, as for 500 of 2000.
    QVERIFY(qAbs(g.remainder - 0.75) < 1e-9);
    QVERIFY(s.controls().windowTitle().startsWith(QStringLiteral("Corvala -> 欢迎您，尊敬的会员：张伟！（更新至【")));
    QCOMPARE(s.controls().control(ctl::LoginButton).caption, QStringLiteral("退出登录"));
    QCOMPARE(s.panel().detailCode, int(PanelView::kDetailMemberCard));
    QVERIFY(!fx.ui.detailUrls.isEmpty());
    QVERIFY(fx.ui.detailUrls.last().contains(QStringLiteral("/tool/viewmemcard.php?vip=80001001")));
    QCOMPARE(messagesOf(fx.ui), (QList<QPair<QString, QString>>{{QString(), kLoginOk}}));
}

// When the member already has a file, that one wins: the default record is removed and its draft
// is not merged in. The two files hold different selections, so any mixing would show.
void TestMemberSession::loginWithAnExistingMemberFile()
{
    MemberFixture fx;
    START_SHOP(fx);
    const QString def = fx.defaultRecordPath();
    const QString mine = fx.memberRecordPath(kZhang);
    MemberFixture::writeValue(def, kTemp, QStringLiteral("YP_SET"), QStringLiteral("1001,1002"));
    MemberFixture::writeValue(mine, kTemp, QStringLiteral("YP_SET"), QStringLiteral("1150"));
    MemberFixture::writeValue(mine, kAlready, QStringLiteral("USE_SET"), QStringLiteral("1199"));
    MemberFixture::writeValue(mine, kSubmit, QStringLiteral("COUNT"), QStringLiteral("1"));
    MemberFixture::writeValue(mine, kSubmit, QStringLiteral("ORDER_01"), QStringLiteral("0520100002"));
    fx.open();

    fx.login(kZhang, QStringLiteral("123456"));
    MainState &s = *fx.state;
    QVERIFY(s.login().loggedIn);
    QVERIFY(!QFileInfo::exists(def));
    QCOMPARE(fx.personalPath(), mine);
    // The member's own selection, marks and capacity alone.
    QCOMPARE(s.draft().selected, std::set<int>{1150});
    // One film of 10 GB remains. If films 1001 and 1002 were still counted the total would be
    // higher, so it must be recomputed on the switch and not added to.
    QCOMPARE(s.selectionView().totalText, QStringLiteral("10.00G"));
    // The flag on the catalogue entry has to be cleared as well; otherwise the list would still
    // show a tick for a film that is no longer in the draft.
    QVERIFY(!s.catalogue().find(1001)->selected);
    QVERIFY(s.catalogue().find(1150)->selected);
    QVERIFY(s.watched().markedWatched.count(1199));
    // The stored order is updated in place; the new ones are appended.
    const QStringList numbers{"0520100002", "0312100001", "0801100003", "1002100004", "1105100005"};
    QCOMPARE(historyNumbers(s), numbers);
    QCOMPARE(s.historyList().GetItemText(0, HistoryColumn::State), QStringLiteral("未付款"));
    QCOMPARE(MemberFixture::readValue(mine, kSubmit, QStringLiteral("COUNT")), QStringLiteral("5"));
    QCOMPARE(MemberFixture::readValue(mine, kSubmit, QStringLiteral("ORDER_01")), QStringLiteral("0520100002"));
    QCOMPARE(MemberFixture::readValue(mine, kSubmit, QStringLiteral("ORDER_02")), QStringLiteral("0312100001"));
}

// Two members use the program one after the other. The point is which file is written at each
// moment: the first member's until the second has logged in, and the second's alone from then on.
void TestMemberSession::switchingMembersLeavesTheFirstFileAlone()
{
    MemberFixture fx;
    START_SHOP(fx);
    fx.open();
    // The second member's password equals the card number and so counts as a default one. The
    // empty result is queued ahead, because the dialog is opened from within that login.
    fx.ui.passwordResults.enqueue({}); // B is asked to change the password and cancels
    fx.login(kZhang, QStringLiteral("123456"));
    MainState &s = *fx.state;
    QVERIFY(s.login().loggedIn);
    const QString fileA = fx.memberRecordPath(kZhang);
    // Changed in memory only. It can reach the first member's file only if the coming switch saves
    // the old record before it changes to the new one.
    testing::arrange(s).draft.selected = {1005};

    // Logout keeps the member's record in use.
    fx.controller->onCommand(ctl::LoginButton);
    QVERIFY(!s.login().loggedIn);
    QCOMPARE(s.login().member.cardCapacity, QStringLiteral("0.0G"));
    QVERIFY(s.login().member.passwordDigest.isEmpty());
    QVERIFY(s.data().cardNumber.isEmpty());
    QVERIFY(s.controls().windowTitle().startsWith(QStringLiteral("Corvala（更新至【")));
    QCOMPARE(s.controls().control(ctl::LoginButton).caption, QStringLiteral("会员登录"));
    QCOMPARE(fx.personalPath(), fileA);

    fx.login(kWang, kWang);
    QVERIFY(s.login().loggedIn);
    const QString fileB = fx.memberRecordPath(kWang);
    QCOMPARE(fx.personalPath(), fileB);
    QCOMPARE(settingsValue(fx, QStringLiteral("CFG_FILE")), QStringLiteral("rudavur(80001003).txt"));
    // A's record was saved into A's file before the switch.
    QCOMPARE(MemberFixture::readValue(fileA, kTemp, QStringLiteral("YP_SET")), QStringLiteral("1005"));
    // B starts from B's own (new) record and B's server lists alone.
    QVERIFY(s.draft().selected.empty());
    QCOMPARE(historyNumbers(s), QStringList{QStringLiteral("1210100008")});
    QCOMPARE(MemberFixture::readValue(fileB, kSubmit, QStringLiteral("COUNT")), QStringLiteral("1"));
    const std::set<int> orderedB = inCatalogue(s, serverWatched(fx, kWang, kWang));
    QCOMPARE(s.watched().byOrder, orderedB);
    // Films that only the first member ordered must lose their mark. Those that both ordered are
    // left out of the check, since they rightly stay marked for the second.
    for (int id : inCatalogue(s, serverWatched(fx, kZhang, QStringLiteral("123456"))))
        if (!orderedB.count(id))
            QVERIFY(!s.catalogue().find(id)->watched);

    // From here on both an explicit save and the autosave timer run. The first file must stay the
    // same byte for byte while the second takes the new selection.
    const QByteArray before = readBytes(fileA);
    testing::arrange(s).draft.selected = {1100};
    QVERIFY(s.savePersonalRecord());
    fx.controller->onTimer(TIMER_AUTOSAVE);
    QCOMPARE(readBytes(fileA), before);
    QCOMPARE(MemberFixture::readValue(fileB, kTemp, QStringLiteral("YP_SET")), QStringLiteral("1100"));
}

// Three ways for a login to fail. A refusal and a page without the expected table are both
// reported and leave the program online, while a dropped connection sets the offline flag and
// shows no message from this code.
void TestMemberSession::refusedLogin_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("text"); // empty: nothing shown
    QTest::addColumn<bool>("offline");
    QTest::newRow("wrong password") << "wrong" << QString() << "会员卡号或密码错误，请重新输入！" << false;
    QTest::newRow("page without the answer") << "123456"
                                             << "nomarker"
                                             << "请检查您的网络状况，然后重启Corvala，然后再重新登录" << false;
    QTest::newRow("no answer") << "123456"
                               << "drop" << QString() << true;
}

// Whatever the reason, a failed login must leave the default record in use and unchanged, create
// no member file and list no orders. The file switch may therefore happen only after the server
// has accepted the login.
void TestMemberSession::refusedLogin()
{
    QFETCH(QString, password);
    QFETCH(QString, fault);
    QFETCH(QString, text);
    QFETCH(bool, offline);
    MemberFixture fx;
    START_SHOP(fx);
    fx.open();
    // Set after open(), so only the login page is affected and the start itself runs undisturbed.
    if (!fault.isEmpty())
        QVERIFY(fx.shop.setFault(QStringLiteral("/tool/get_member_info.php"), fault));
    const QByteArray before = readBytes(fx.defaultRecordPath());
    fx.login(kZhang, password);
    MainState &s = *fx.state;
    QVERIFY(!s.login().loggedIn);
    QCOMPARE(s.run().offline, offline);
    if (text.isEmpty())
        QVERIFY(fx.ui.messages.isEmpty());
    else
        QCOMPARE(messagesOf(fx.ui), (QList<QPair<QString, QString>>{{QStringLiteral("【错误】会员登录失败！"), text}}));
    QCOMPARE(fx.personalPath(), fx.defaultRecordPath());
    QCOMPARE(readBytes(fx.defaultRecordPath()), before);
    QVERIFY(!QFileInfo::exists(fx.memberRecordPath(kZhang)));
    QCOMPARE(s.historyList().GetItemCount(), 0);
}

// The offline flag is checked before anything is sent. The server is running and the password is
// right, so an empty request log shows that the flag alone stopped the login.
void TestMemberSession::offlineLoginSendsNothing()
{
    MemberFixture fx;
    START_SHOP(fx);
    fx.open();
    fx.state->setOffline(true);
    fx.login(kZhang, QStringLiteral("123456"));
    QVERIFY(!fx.state->login().loggedIn);
    QCOMPARE(messagesOf(fx.ui), (QList<QPair<QString, QString>>{
                                    {QStringLiteral("【错误】您当前网络不通,不能登录"),
                                     QStringLiteral("\n请检查您的网络状况，然后重启Corvala,再进行登录！\n")}}));
    QVERIFY(fx.shop.requests(QStringLiteral("/tool/get_member_info.php")).isEmpty());
}

// An agent's build logs in under a different path and also sends its own agent number. Besides the
// card's capacity the answer brings one for the agent, which is checked only for its form, a
// number text followed by G.
void TestMemberSession::agentSubCardLogin()
{
    MemberFixture fx;
    START_SHOP(fx);
    fx.open(MemberFixture::Build::AgentWithCards);
    fx.login(QStringLiteral("A2001"), QStringLiteral("654321"));
    MainState &s = *fx.state;
    QVERIFY(s.login().loggedIn);
    const auto logins = fx.shop.requests(QStringLiteral("/tool2/get_member_info.php"));
    QCOMPARE(logins.size(), 1);
    QCOMPARE(logins.first().queryValue(QStringLiteral("proxy_id")), QStringLiteral("800002"));
    QVERIFY(s.login().member.agentCapacity.endsWith(QLatin1Char('G')));
    QVERIFY(s.login().member.agentCapacity.size() > 1);
    QCOMPARE(s.login().member.cardCapacity, QStringLiteral("200.00G"));
    QCOMPARE(historyNumbers(s), QStringList{QStringLiteral("1201100007")});
    QCOMPARE(settingsValue(fx, QStringLiteral("CFG_FILE")), QStringLiteral("rudavur(A2001).txt"));
}

// Both rows store a well-formed sealed digest. They differ only in whether the server still
// accepts the password behind it.
void TestMemberSession::automaticLogin_data()
{
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("stored digest still valid") << QStringLiteral("123456") << true;
    QTest::newRow("password changed elsewhere") << QStringLiteral("oldpass") << false;
}

// Builds the files that an earlier session would have left: settings that name the member's
// record, one known order and the three login keys. The login then starts from the history refresh
// without any user action.
void TestMemberSession::automaticLogin()
{
    QFETCH(QString, storedPassword);
    QFETCH(bool, loggedIn);
    MemberFixture fx;
    START_SHOP(fx);
    const QString mine = fx.memberRecordPath(kZhang);
    MemberFixture::writeValue(fx.docFile(QStringLiteral("hdconfig.ini")), QStringLiteral("BASE_CFG"),
                              QStringLiteral("CFG_FILE"), QStringLiteral("rudavur(80001001).txt"));
    MemberFixture::writeValue(mine, kSubmit, QStringLiteral("COUNT"), QStringLiteral("1"));
    MemberFixture::writeValue(mine, kSubmit, QStringLiteral("ORDER_01"), QStringLiteral("0312100001"));
    MemberFixture::writeValue(mine, kTemp, QStringLiteral("VIP_LOGIN"), QStringLiteral("1"));
    MemberFixture::writeValue(mine, kTemp, QStringLiteral("VIP_CARD"), kZhang);
    // Sealed with the key in the fixture's data folder, the same folder the reader is given below.
    // With any other folder the digest could not be opened and the reader would return an empty
    // string.
    const QString sealed = DigestProtector(fx.data.path()).protect(passwordDigest(storedPassword));
    MemberFixture::writeValue(mine, kTemp, QStringLiteral("VIP_PWD"), sealed);
    fx.open();
    MainState &s = *fx.state;
    QCOMPARE(s.data().autoLogin, 1);
    QCOMPARE(s.login().member.cardNumber, kZhang);
    // The start reads VIP_PWD through the member code's reader.
    s.setPasswordDigest(storedDigestReader(fx.data.path())(MemberFixture::readValue(mine, kTemp, "VIP_PWD")));
    QCOMPARE(s.login().member.passwordDigest, passwordDigest(storedPassword));

    // This one call refreshes the order states and also performs the automatic login. The login
    // page is requested once in either case, so a refusal is not tried again.
    fillHistory(*fx.context, true);
    QCOMPARE(s.login().loggedIn, loggedIn);
    QCOMPARE(fx.shop.requests(QStringLiteral("/tool/get_member_info.php")).size(), 1);
    QCOMPARE(fx.shop.requests(QStringLiteral("/tool/use_tool.htm")).size(), 1);
    // An automatic login must not open the password dialog, since nobody asked for a login at that
    // moment.
    QVERIFY(!fx.ui.calls.join(QLatin1Char('\n')).contains(QStringLiteral("openPasswordDialog")));
    if (loggedIn) {
        QVERIFY(fx.ui.messages.isEmpty());
        QVERIFY(s.controls().windowTitle().contains(QStringLiteral("张伟")));
        // Sealing uses a fresh nonce each time, so identical text means that the stored value was
        // not written again.
        QCOMPARE(MemberFixture::readValue(mine, kTemp, QStringLiteral("VIP_PWD")), sealed);
    } else {
        QCOMPARE(messagesOf(fx.ui),
                 (QList<QPair<QString, QString>>{{QStringLiteral("【错误】会员自动登录失败！"),
                                                  QStringLiteral("会员卡号或密码错误，请重新输入！")}}));
        // A refused automatic login switches itself off and removes all three keys, so the next
        // start does not repeat the same failure. The key names are searched in the raw text
        // because a key left with an empty value would also be wrong.
        QCOMPARE(s.data().autoLogin, 0);
        QVERIFY(s.login().member.passwordDigest.isEmpty());
        for (const char *key : {"VIP_LOGIN", "VIP_CARD", "VIP_PWD"})
            QVERIFY2(!recordText(mine).contains(QLatin1String(key)), key);
    }
}

// Follows the forced offer to change a default password, from the login through the dialog to the
// server, and then proves the change by logging in again.
void TestMemberSession::defaultPasswordOffersTheChange()
{
    MemberFixture fx;
    START_SHOP(fx);
    fx.open();
    // The fields are accepted, old password and new password. The old one is empty because this
    // dialog opens without that field, which the trailing 0 in the recorded call shows.
    fx.ui.passwordResults.enqueue({true, QString(), QStringLiteral("newpass99")});
    fx.login(kLi, QStringLiteral("580927"));
    MainState &s = *fx.state;
    QVERIFY(s.login().loggedIn);
    QVERIFY(fx.ui.calls.contains(QStringLiteral("openPasswordDialog|0")));
    QCOMPARE(
        messagesOf(fx.ui),
        (QList<QPair<QString, QString>>{
            {QString(), QStringLiteral("会员登录成功，您当前的密码为缺省密码，\n请修改密码，以保证您的账户安全！")},
            {QString(), QStringLiteral("密码修改成功，请牢记您的新密码！")}}));
    const auto changes = fx.shop.requests(QStringLiteral("/tool/change_member_pwd.php"));
    QCOMPARE(changes.size(), 1);
    // The old password for the request comes from the login just made, as the dialog did not ask
    // for it. Both values are sent as digests.
    QCOMPARE(changes.first().queryValue(QStringLiteral("pwd")), passwordDigest(QStringLiteral("580927")));
    QCOMPARE(changes.first().queryValue(QStringLiteral("pwd_new")), passwordDigest(QStringLiteral("newpass99")));
    QCOMPARE(s.login().member.passwordDigest, passwordDigest(QStringLiteral("newpass99")));
    // The new digest waits in the context only while the request is under way. Left there, it
    // could be taken for the result of a later change.
    QVERIFY(fx.context->newPasswordDigest.isEmpty());

    // The server took it: the new password logs in, without the warning.
    fx.controller->onCommand(ctl::LoginButton);
    fx.ui.messages.clear();
    fx.login(kLi, QStringLiteral("newpass99"));
    QVERIFY(s.login().loggedIn);
    QCOMPARE(messagesOf(fx.ui), (QList<QPair<QString, QString>>{{QString(), kLoginOk}}));
}

// Covers the check box in both directions: ticking it writes the three login keys, clearing it
// removes them from the file completely.
void TestMemberSession::autoLoginSwitchSealsTheDigest()
{
    MemberFixture fx;
    START_SHOP(fx);
    fx.open();
    fx.login(kZhang, QStringLiteral("123456"));
    MainState &s = *fx.state;
    const QString mine = fx.memberRecordPath(kZhang);
    const QString digest = passwordDigest(QStringLiteral("123456"));

    // The value is set by hand before the click is reported, as no window is there to move it. The
    // handler acts on the value it finds in the data.
    testing::arrange(s).data.autoLogin = 1;
    fx.controller->onCheckBoxClicked(ctl::AutoLogin);
    QCOMPARE(MemberFixture::readValue(mine, kTemp, QStringLiteral("VIP_LOGIN")), QStringLiteral("1"));
    QCOMPARE(MemberFixture::readValue(mine, kTemp, QStringLiteral("VIP_CARD")), kZhang);
    const QString stored = MemberFixture::readValue(mine, kTemp, QStringLiteral("VIP_PWD"));
    QVERIFY(stored.startsWith(QLatin1String("sb1:")));
    // Compared without regard to case, so a digest written in capitals would be noticed too.
    QVERIFY(!recordText(mine).contains(digest, Qt::CaseInsensitive));
    QCOMPARE(storedDigestReader(fx.data.path())(stored), digest);

    testing::arrange(s).data.autoLogin = 0;
    fx.controller->onCheckBoxClicked(ctl::AutoLogin);
    for (const char *key : {"VIP_LOGIN", "VIP_CARD", "VIP_PWD"})
        QVERIFY2(!recordText(mine).contains(QLatin1String(key)), key);
}

// One submission is followed to every place it leaves a trace: the posted form, the message, order
// browsing, the history, the record, the settings, the watched films and the local file. A second
// attempt at the end tests the waiting time.
void TestMemberSession::orderSubmittedEndToEnd()
{
    MemberFixture fx;
    START_SHOP(fx);
    fx.open();
    fx.login(kZhang, QStringLiteral("123456"));
    MainState &s = *fx.state;
    QVERIFY(s.login().loggedIn);
    const QString mine = fx.memberRecordPath(kZhang);
    fx.ui.messages.clear();
    // Drops the login's requests so that only those of the submission remain in the log.
    fx.shop.clearRequests();
    // Turns on the extra text file in the documents folder that is checked near the end.
    testing::arrange(s).shop.localOrder = 1;

    // The test bypasses the list clicks, so it has to set everything a click would have changed:
    // the flag on each film, the selected set and the total text.
    for (int id : {1003, 1012, 1040})
        s.editCatalogue().find(id)->selected = 1;
    testing::arrange(s).draft.selected = {1040, 1003, 1012};
    s.setTotalText(QStringLiteral("30.00G"));
    // Gives two of the films explicit marks, one each way. An order overrides both, so neither
    // mark may be left afterwards.
    testing::arrange(s).watched.markedWatched.insert(1003);
    testing::arrange(s).watched.markedUnwatched.insert(1012);
    // The backslash must reach the server and the history unchanged and be replaced only where the
    // name becomes part of a file name.
    testing::arrange(s).data.buyerName = QStringLiteral("张\\三");
    testing::arrange(s).data.buyerTel = QStringLiteral("13912345678");
    testing::arrange(s).data.buyerAddress = QStringLiteral("北京市海淀区");
    testing::arrange(s).data.remark = QStringLiteral("快递");
    // The form sends these choices counted from 1: source 1 becomes hd_buy 2, count index 1
    // becomes hd_count 2 and size index 0 becomes hd_type 1.
    testing::arrange(s).data.diskSource = 1;
    s.diskCountCombo().setCurrentIndex(1);
    s.diskSizeCombo().setCurrentIndex(0);
    // Two 500G disks hold 2 x 465 = 930 GB, so with 900 GB free the program asks whether to go on.
    fx.ui.answers.enqueue(MessageAnswer::Yes); // 930 - 30 GB left: submit anyway

    fx.controller->onCommand(ctl::SubmitButton);

    const auto posts = fx.shop.requests(QStringLiteral("/tool/order_submit.php"));
    QCOMPARE(posts.size(), 1);
    const QStringList expectedNames{"member_card", "name",    "tel",       "addre", "select_yp",     "hd_buy",
                                    "hd_count",    "hd_type", "select_rl", "bz",    "submit_tool_id"};
    QStringList names;
    // Keeps only the expected names, in the order they were posted. Further inputs of the page do
    // not disturb the check, but a missing, doubled or misplaced field does.
    for (const auto &[name, value] : posts.first().form)
        if (expectedNames.contains(name))
            names << name;
    QCOMPARE(names, expectedNames);
    const auto &post = posts.first();
    QCOMPARE(post.formValue(QStringLiteral("member_card")), kZhang);
    QCOMPARE(post.formValue(QStringLiteral("name")), QStringLiteral("张\\三"));
    QCOMPARE(post.formValue(QStringLiteral("select_yp")), QStringLiteral("1003,1012,1040"));
    QCOMPARE(post.formValue(QStringLiteral("hd_buy")), QStringLiteral("2"));
    QCOMPARE(post.formValue(QStringLiteral("hd_count")), QStringLiteral("2"));
    QCOMPARE(post.formValue(QStringLiteral("hd_type")), QStringLiteral("1"));
    // The unit is dropped for the form: the total text 30.00G is sent as 30.00.
    QCOMPARE(post.formValue(QStringLiteral("select_rl")), QStringLiteral("30.00"));
    QCOMPARE(post.formValue(QStringLiteral("bz")), QStringLiteral("快递"));
    QCOMPARE(post.formValue(QStringLiteral("submit_tool_id")), QStringLiteral("800001"));

    // The server assigns the number, so it cannot be written into the test. It is taken from the
    // browsing state and then looked for everywhere else.
    const QString number = s.browsing().order;
    QCOMPARE(number.size(), 14);
    QCOMPARE(messagesOf(fx.ui).last(),
             (QPair<QString, QString>{QStringLiteral("【恭喜】提交定单成功!"), QStringLiteral("定单号:") + number}));
    QCOMPARE(s.data().keyword, QStringLiteral("定单号:") + number);
    QVERIFY(s.browsing().active);
    QVERIFY(!s.browsing().paid);
    // After a submission the list is switched to the films of the new order, and watched films are
    // shown as well. This matters because the ordered films now count as watched and would
    // otherwise drop out of the view.
    QCOMPARE(s.filterCombo().currentIndex(), 1);
    QCOMPARE(s.data().showWatched, 1);
    QCOMPARE(shownIds(s), (std::set<int>{1003, 1012, 1040}));

    // History row and the record's order numbers.
    const int row = s.historyList().GetItemCount() - 1;
    QCOMPARE(s.historyList().GetItemText(row, HistoryColumn::OrderNumber), number);
    QCOMPARE(s.historyList().GetItemText(row, HistoryColumn::Films), QStringLiteral("3部"));
    QCOMPARE(s.historyList().GetItemText(row, HistoryColumn::State), QStringLiteral("未付款"));
    QCOMPARE(s.historyList().GetCell(row, HistoryColumn::State)->textColour, (Rgb{200, 0, 0}));
    // Month and day are the first four digits of the order number, joined with a dash.
    QCOMPARE(s.historyList().GetItemText(row, HistoryColumn::Date), number.mid(0, 2) + '-' + number.mid(2, 2));
    QCOMPARE(s.historyList().GetItemText(row, HistoryColumn::Recipient), QStringLiteral("张\\三"));
    QCOMPARE(MemberFixture::readValue(mine, kSubmit, QStringLiteral("COUNT")), QStringLiteral("6"));
    QCOMPARE(MemberFixture::readValue(mine, kSubmit, QStringLiteral("ORDER_06")), number);
    // The time of this submission is stored and is what the next attempt is measured against.
    QCOMPARE(settingsValue(fx, QStringLiteral("RAND_ID")), QString::number(fx.now));

    // The films count as watched; the draft's selection is emptied on disk only.
    for (int id : {1003, 1012, 1040})
        QVERIFY(s.watched().byOrder.count(id) && s.catalogue().find(id)->watched);
    QVERIFY(!s.watched().markedWatched.count(1003));
    QVERIFY(!s.watched().markedUnwatched.count(1012));
    QVERIFY(parseIdList(MemberFixture::readValue(mine, kAlready, QStringLiteral("SYS_SET"))).count(1040));
    QVERIFY(!parseIdList(MemberFixture::readValue(mine, kAlready, QStringLiteral("USE_SET"))).count(1003));
    // Searched as raw text so that an empty value can be told from a missing key. The draft on
    // disk is already empty, while the selection in memory still holds the order being browsed.
    QVERIFY(recordText(mine).contains(QStringLiteral("\r\nYP_SET=\r\n")));
    QCOMPARE(s.draft().selected, (std::set<int>{1003, 1012, 1040}));

    // The local order file stays in the documents folder.
    const QString local = fx.docFile(number + QStringLiteral("(张_三).txt"));
    QVERIFY(QFileInfo::exists(local));
    QCOMPARE(MemberFixture::readValue(local, QStringLiteral("YP_LIST"), QStringLiteral("YP_0001")),
             QStringLiteral("1003|影片1003|10.00"));
    QCOMPARE(MemberFixture::readValue(local, QStringLiteral("ORDER_INFO"), QStringLiteral("select_yp")),
             QStringLiteral("1003,1012,1040"));
    QCOMPARE(QDir(fx.docs.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());

    // Five minutes later the next submission is still refused.
    fx.now += 300;
    s.endOrderBrowsing();
    testing::arrange(s).draft.selected = {1050};
    s.setTotalText(QStringLiteral("10.00G"));
    fx.ui.messages.clear();
    fx.controller->onCommand(ctl::SubmitButton);
    QVERIFY(messagesOf(fx.ui).last().second.contains(QStringLiteral("两次提交定单的时间间隔最少为5分钟")));
}

// Each row changes one thing in an otherwise acceptable order. The sinceLast column is subtracted
// from the clock, so a negative value stores a time in the future, and 0 stores nothing at all.
void TestMemberSession::submissionChecks_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tel");
    QTest::addColumn<qint64>("sinceLast"); // seconds since RAND_ID; 0 = none stored
    QTest::addColumn<bool>("answerNo");
    QTest::addColumn<QString>("caption"); // of the last message; empty = none
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("started");

    const int mainShop = int(MemberFixture::Build::MainShop);
    const int agent = int(MemberFixture::Build::AgentWithoutCards);
    const QString failed = QStringLiteral("【错误】定单提交失败！");
    const QString nothing =
        QStringLiteral("\n您还没有选片呢,不能提交定单!\n\n请单击每行电影列表的最前面的勾选框进行选片。\n");
    const QString overflow = QStringLiteral(
        "\n已选电影的容量,超过了您所购买硬盘的实际容量\n请按如下办法解决,然后再重新提交定单!\n\n1、选择更大容量的硬盘\n"
        "2、修改所购买的硬盘个数\n3、去掉一些所选择的影片\n");
    const QString noName =
        QStringLiteral("\n买家姓名为必填项,不能为空,其它项如电话、地址、备注等,如果为空的话,缺省是按淘宝定单为准！\n");
    const QString noTel =
        QStringLiteral("\n买家电话为必填项,不能为空,其它项如地址、备注等,如果为空的话,缺省是按淘宝定单为准！\n");
    const QString spacing =
        QStringLiteral("\n您刚才已提交了一个定单,两次提交定单的时间间隔最少为5分钟,请慎重选片，然后再来提交定单！\n");
    const QString ask = QStringLiteral("【温馨提示】您的硬盘,还有4.41G的剩余空间，不再多选一点电影吗？");
    const QString askText = QStringLiteral("\n确认提交定单,请点‘是’按钮,返回修改定单点,请点‘否’按钮!\n");
    const QString name = QStringLiteral("张三");
    const QString tel = QStringLiteral("13912345678");
    // One 500G disk holds 465G.
    QTest::newRow("nothing ticked") << mainShop << ""
                                    << "0.0G" << name << tel << qint64(0) << false
                                    << QStringLiteral("【温馨提示】定单提交失败！") << nothing << false;
    // Capacity is 465 GB. A total of 465.00 leaves nothing and is refused, while 464.90 leaves 0.1
    // and passes, so the disk may not be filled to the last bit.
    QTest::newRow("over capacity") << mainShop << "1001"
                                   << "465.00G" << name << tel << qint64(0) << false << failed << overflow << false;
    QTest::newRow("0.1 free passes") << mainShop << "1001"
                                     << "464.90G" << name << tel << qint64(0) << false << QString() << QString()
                                     << true;
    // Free space of 465 - 460.60 = 4.40 raises no question, and 4.41 does. The pair fixes the
    // limit to a hundredth, where rounding in the subtraction could easily tip it.
    QTest::newRow("4.4 free, no question")
        << mainShop << "1001"
        << "460.60G" << name << tel << qint64(0) << false << QString() << QString() << true;
    QTest::newRow("4.41 free, answered no") << mainShop << "1001"
                                            << "460.59G" << name << tel << qint64(0) << true << ask << askText << false;
    QTest::newRow("4.41 free, answered yes")
        << mainShop << "1001"
        << "460.59G" << name << tel << qint64(0) << false << ask << askText << true;
    QTest::newRow("no buyer's name") << mainShop << "1001"
                                     << "464.00G"
                                     << "" << tel << qint64(0) << false << failed << noName << false;
    // The main shop refuses a telephone of six characters and the text that says none is needed.
    // The agent's build accepts the same six characters further down, so the check depends on the
    // build.
    QTest::newRow("six-character telephone, main shop")
        << mainShop << "1001"
        << "464.00G" << name << "123456" << qint64(0) << false << failed << noTel << false;
    QTest::newRow("telephone not asked for, main shop")
        << mainShop << "1001"
        << "464.00G" << name << "不需填" << qint64(0) << false << failed << noTel << false;
    QTest::newRow("six-character telephone, agent")
        << agent << "1001"
        << "464.00G" << name << "123456" << qint64(0) << false << QString() << QString() << true;
    // Repeats the boundary of the spacing rule through the button, to show that the stored time is
    // really read from the settings and compared with the fixture's clock.
    QTest::newRow("exactly five minutes")
        << mainShop << "1001"
        << "464.00G" << name << tel << qint64(300) << false << failed << spacing << false;
    QTest::newRow("five minutes and a second")
        << mainShop << "1001"
        << "464.00G" << name << tel << qint64(301) << false << QString() << QString() << true;
    QTest::newRow("stored time an hour ahead")
        << mainShop << "1001"
        << "464.00G" << name << tel << qint64(-3600) << false << failed << spacing << false;
}

// Runs one row through the submit button and checks the message, its buttons, whether work was
// started and whether order browsing began.
void TestMemberSession::submissionChecks()
{
    QFETCH(int, build);
    QFETCH(QString, selected);
    QFETCH(QString, total);
    QFETCH(QString, name);
    QFETCH(QString, tel);
    QFETCH(qint64, sinceLast);
    QFETCH(bool, answerNo);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(bool, started);
    MemberFixture fx; // the checks run before anything reaches the server
    if (sinceLast != 0)
        MemberFixture::writeValue(fx.docFile(QStringLiteral("hdconfig.ini")), QStringLiteral("BASE_CFG"),
                                  QStringLiteral("RAND_ID"), QString::number(fx.now - sinceLast));
    fx.open(MemberFixture::Build(build));
    int workers = 0;
    // Counts the workers in place of running them. The test needs no server for this, and a start
    // is seen as exactly one call.
    fx.context->startWorker = [&workers](WorkflowContext::Worker) { ++workers; };
    MainState &s = *fx.state;
    testing::arrange(s).draft.selected = parseIdList(selected);
    s.setTotalText(total);
    testing::arrange(s).data.buyerName = name;
    testing::arrange(s).data.buyerTel = tel;
    s.diskCountCombo().setCurrentIndex(0);
    s.diskSizeCombo().setCurrentIndex(0);
    // Only a refusal is queued. For the row answered with yes, the port's default answer lets the
    // submission go on.
    if (answerNo)
        fx.ui.answers.enqueue(MessageAnswer::No);
    const QByteArray settingsBefore = readBytes(fx.docFile(QStringLiteral("hdconfig.ini")));

    fx.controller->onCommand(ctl::SubmitButton);
    if (caption.isEmpty()) {
        QVERIFY(fx.ui.messages.isEmpty());
    } else {
        QCOMPARE(fx.ui.messages.size(), 1);
        QCOMPARE(fx.ui.messages.last().caption, caption);
        QCOMPARE(fx.ui.messages.last().text, text);
        // The question about free space is the one message here with a choice, so the expected
        // buttons are picked by its caption.
        QCOMPARE(fx.ui.messages.last().buttons,
                 caption.contains(QStringLiteral("剩余空间")) ? MessageButtons::YesNo : MessageButtons::Ok);
    }
    QCOMPARE(workers, started ? 1 : 0);
    QCOMPARE(s.browsing().active, started);
    // Even a started submission leaves the settings alone. The time is stored only after the
    // server has accepted the order, so a failed attempt does not make the user wait.
    QCOMPARE(readBytes(fx.docFile(QStringLiteral("hdconfig.ini"))), settingsBefore);
}

// The builds differ at the head of the form. An agent with cards puts its own number before the
// card, and an agent without cards has no member's card to send.
void TestMemberSession::submissionFieldsOfEachBuild_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("memberCard");
    const QStringList common{"name",     "tel",     "addre",     "select_yp", "hd_buy",
                             "hd_count", "hd_type", "select_rl", "bz",        "submit_tool_id"};
    QTest::newRow("main shop") << int(MemberFixture::Build::MainShop) << QStringList{"member_card"} + common
                               << QStringLiteral("80001001");
    QTest::newRow("agent with cards") << int(MemberFixture::Build::AgentWithCards)
                                      << QStringList{"proxy_id", "member_card"} + common << QStringLiteral("A2001");
    QTest::newRow("agent without cards") << int(MemberFixture::Build::AgentWithoutCards)
                                         << QStringList{"member_card"} + common << QStringLiteral("800003");
}

// Asks the state for the form fields directly, so neither the server nor the submission checks are
// involved.
void TestMemberSession::submissionFieldsOfEachBuild()
{
    QFETCH(int, build);
    QFETCH(QStringList, fields);
    QFETCH(QString, memberCard);
    MemberFixture fx;
    fx.open(MemberFixture::Build(build));
    MainState &s = *fx.state;
    // Set for the agent without cards too, although that build must send 800003 instead. This
    // shows that a card number left in the data is ignored there.
    testing::arrange(s).data.cardNumber = QStringLiteral("A2001");
    if (build == int(MemberFixture::Build::MainShop))
        testing::arrange(s).data.cardNumber = QStringLiteral("80001001");
    testing::arrange(s).draft.selected = {1040, 1003};
    s.setTotalText(QStringLiteral("20.00G"));
    testing::arrange(s).data.buyerName = QStringLiteral("张三");
    QStringList names;
    for (const auto &[name, value] : s.orderFormFields()) {
        names << name;
        if (name == u"member_card")
            QCOMPARE(value, memberCard);
        if (name == u"proxy_id" || name == u"submit_tool_id")
            QCOMPARE(value, QString::number(s.config().proxyId));
        if (name == u"select_yp")
            QCOMPARE(value, QStringLiteral("1003,1040"));
    }
    // Compares names and order together, as the fields are expected in a fixed sequence.
    QCOMPARE(names, fields);
}

// Failures at both steps, fetching the order page and posting the order. A row either names a
// fault or supplies a replacement page, never both.
void TestMemberSession::submissionFailuresRecordNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fault"); // a fault kind, or empty to serve `page`
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("reported"); // the network message and the offline flag
    const QByteArray head = "<html><head><meta charset=\"utf-8\"></head><body>";
    QTest::newRow("answer never comes") << "/tool/order_submit.php"
                                        << "noanswer" << QByteArray() << true;
    QTest::newRow("answer without its table") << "/tool/order_submit.php"
                                              << "nomarker" << QByteArray() << true;
    // Two numbers, or none, leave it open which order was created. Both are treated like a failed
    // answer and not settled by taking the first.
    QTest::newRow("two order numbers")
        << "/tool/order_submit.php" << QString()
        << head + "<table id=\"return_order_num\"><tr><td>1215000001</td></tr><tr><td>1215000002</td></tr>"
                  "</table></body></html>"
        << true;
    QTest::newRow("no order number") << "/tool/order_submit.php" << QString()
                                     << head + "<table id=\"return_order_num\"></table></body></html>" << true;
    QTest::newRow("order page never comes") << "/tool/addtoolcard.htm"
                                            << "drop" << QByteArray() << true;
    // The table is there and says the page is ready, but there is no form to fill in. This is not
    // taken for a network failure: no network message appears and the program stays online.
    QTest::newRow("order page without the form")
        << "/tool/addtoolcard.htm" << QString()
        << head + "<table id=\"submit_order\"><tr><td>STATE</td><td>READY</td></tr></table></body></html>" << false;
}

// Whatever goes wrong after the button is pressed, the record, settings, history and watched films
// must be as before. Otherwise an order would be listed that the server may not have.
void TestMemberSession::submissionFailuresRecordNothing()
{
    QFETCH(QString, path);
    QFETCH(QString, fault);
    QFETCH(QByteArray, page);
    QFETCH(bool, reported);
    MemberFixture fx;
    START_SHOP(fx);
    fx.open();
    MainState &s = *fx.state;
    if (fault.isEmpty())
        QVERIFY(fx.shop.overridePath(path, page, "text/html; charset=utf-8"));
    else
        QVERIFY(fx.shop.setFault(path, fault, fault == u"noanswer" ? 4000 : 0));
    // Shortens the client's wait for a page to a second, so that the rows without an answer do not
    // hold up the run.
    fx.context->timeouts.pageMs = 1000;
    testing::arrange(s).draft.selected = {1003};
    s.setTotalText(QStringLiteral("10.00G"));
    testing::arrange(s).data.buyerName = QStringLiteral("张三");
    testing::arrange(s).data.buyerTel = QStringLiteral("13912345678");
    s.diskSizeCombo().setCurrentIndex(0);
    s.diskCountCombo().setCurrentIndex(0);
    // One disk with 10 GB chosen has 455 GB free, so the question about free space appears and has
    // to be answered with yes to reach the server.
    fx.ui.defaultAnswer = MessageAnswer::Yes;
    const QByteArray record = readBytes(fx.personalPath());
    const QByteArray settings = readBytes(fx.docFile(QStringLiteral("hdconfig.ini")));

    fx.controller->onCommand(ctl::SubmitButton);
    const QPair<QString, QString> failure{QStringLiteral("【错误】提交定单失败"),
                                          QStringLiteral("请检查您的网络状况，然后重启Corvala，然后再提交定单!")};
    QCOMPARE(messagesOf(fx.ui).contains(failure), reported);
    QCOMPARE(s.run().offline, reported);
    // There is always a last message to look at, because the question about free space was
    // recorded first, even in the row that reports nothing.
    QVERIFY(!messagesOf(fx.ui).last().first.contains(QStringLiteral("成功")));
    QCOMPARE(s.historyList().GetItemCount(), 0);
    QVERIFY(s.browsing().order.isEmpty());
    QCOMPARE(readBytes(fx.personalPath()), record);
    QCOMPARE(readBytes(fx.docFile(QStringLiteral("hdconfig.ini"))), settings);
    QVERIFY(s.watched().byOrder.empty());
    // As the user left it: in order browsing until the start-selection button.
    QVERIFY(s.browsing().active);
}

// The record holds two good orders, one in a state the client does not show, and one malformed
// number. After the refresh only the good ones are left, in the list as well as in the file.
void TestMemberSession::stateRefreshDropsUnknownStates()
{
    MemberFixture fx;
    START_SHOP(fx);
    const QString def = fx.defaultRecordPath();
    MemberFixture::writeValue(def, kSubmit, QStringLiteral("COUNT"), QStringLiteral("4"));
    MemberFixture::writeValue(def, kSubmit, QStringLiteral("ORDER_01"), QStringLiteral("0312100001"));
    MemberFixture::writeValue(def, kSubmit, QStringLiteral("ORDER_02"), QStringLiteral("1105100005"));
    // This number is not shown in the list even before the refresh, but it is still sent to the
    // server, trimmed of its blanks.
    MemberFixture::writeValue(def, kSubmit, QStringLiteral("ORDER_03"), QStringLiteral(" 123456 "));
    MemberFixture::writeValue(def, kSubmit, QStringLiteral("ORDER_04"), QStringLiteral("0801100003"));
    fx.open();
    MainState &s = *fx.state;
    QCOMPARE(historyNumbers(s), (QStringList{"0312100001", "1105100005", "0801100003"}));
    // Until the server has been asked, a stored order has no known state and says so.
    QCOMPARE(s.historyList().GetItemText(0, HistoryColumn::State), QStringLiteral("未知"));
    // Until the shop is known the start keeps the main shop's member area hidden.
    QVERIFY(!s.controls().control(ctl::LoginButton).visible);

    fillHistory(*fx.context, true);
    // The refresh ends by showing the member area.
    QVERIFY(s.controls().control(ctl::LoginButton).visible);
    QVERIFY(s.controls().control(ctl::MemberLink).visible);
    const auto queries = fx.shop.requests(QStringLiteral("/tool/get_order_state.php"));
    QCOMPARE(queries.size(), 1);
    QCOMPARE(queries.first().queryValue(QStringLiteral("order_id")),
             QStringLiteral("0312100001,1105100005,123456,0801100003"));
    QCOMPARE(historyNumbers(s), (QStringList{"0312100001", "0801100003"}));
    QCOMPARE(s.historyList().GetItemText(0, HistoryColumn::State), QStringLiteral("未付款"));
    QCOMPARE(s.historyList().GetItemText(1, HistoryColumn::State), QStringLiteral("已付款"));
    QCOMPARE(s.historyList().GetItemText(1, HistoryColumn::Films), QStringLiteral("15部"));
    // The survivors are numbered anew without gaps: what was ORDER_04 becomes ORDER_02, and the
    // higher keys are removed and not left behind the new count.
    QCOMPARE(MemberFixture::readValue(def, kSubmit, QStringLiteral("COUNT")), QStringLiteral("2"));
    QCOMPARE(MemberFixture::readValue(def, kSubmit, QStringLiteral("ORDER_02")), QStringLiteral("0801100003"));
    QVERIFY(!recordText(def).contains(QStringLiteral("ORDER_03")));
    QVERIFY(!recordText(def).contains(QStringLiteral("1105100005")));
    // Without the automatic login no login is tried.
    QVERIFY(fx.shop.requests(QStringLiteral("/tool/get_member_info.php")).isEmpty());
    QVERIFY(fx.ui.messages.isEmpty());
}

// Opens orders from the history whose films are partly gone from the catalogue, and checks that
// the user's draft survives the visit.
void TestMemberSession::browsingAnOrderWithMissingFilms()
{
    MemberFixture fx;
    START_SHOP(fx);
    const QString def = fx.defaultRecordPath();
    MemberFixture::writeValue(def, kSubmit, QStringLiteral("COUNT"), QStringLiteral("2"));
    MemberFixture::writeValue(def, kSubmit, QStringLiteral("ORDER_01"), QStringLiteral("0801100003"));
    MemberFixture::writeValue(def, kSubmit, QStringLiteral("ORDER_02"), QStringLiteral("0312100001"));
    fx.open();
    MainState &s = *fx.state;
    // The expected contents are read from the server directly. The log is cleared afterwards so
    // that the counts below include only the client's own requests.
    const auto info = serverTable(fx.shop.baseUrl() + QStringLiteral("/tool/get_order_info.php?order_id=0801100003"),
                                  kStageGetOrderInfo, QStringLiteral("get_order_info"));
    const auto map = PageExchange::TableToMap(info);
    const std::set<int> orderFilms = parseIdList(map.at(QStringLiteral("yp_set")));
    // With more than four films, both the kept half and the removed half are sure to have members.
    QVERIFY(orderFilms.size() > 4);
    QVERIFY(fx.shop.clearRequests());
    // Drop half of the order's films from the catalogue.
    std::set<int> kept;
    int i = 0;
    for (int id : orderFilms) {
        // Removes every second film: the first stays, the second goes, and so on.
        if (i++ % 2)
            s.editCatalogue().erase(id);
        else
            kept.insert(id);
    }
    // A draft that differs from the order in films and name, so the two cannot be confused when
    // one replaces the other.
    testing::arrange(s).draft.selected = {1199};
    testing::arrange(s).data.buyerName = QStringLiteral("草稿");

    // The double clicks reach the member code through the list's own
    // notifications. Below the last row: nothing.
    s.historyList().Notify(LN_DBLCLK, -1, 0);
    QVERIFY(!s.browsing().active);
    QVERIFY(fx.shop.requests(QStringLiteral("/tool/get_order_info.php")).isEmpty());

    s.historyList().Notify(LN_DBLCLK, 0, HistoryColumn::State);
    QVERIFY(s.browsing().active);
    QCOMPARE(s.browsing().order, QStringLiteral("0801100003"));
    QVERIFY(!s.browsing().paid); // the row still says "未知"
    // The selection keeps all the order's films, including those the catalogue lacks, while the
    // list can show only the ones it still has.
    QCOMPARE(s.draft().selected, orderFilms);
    QCOMPARE(shownIds(s), kept);
    QCOMPARE(s.data().keyword, QStringLiteral("定单号:0801100003"));
    QCOMPARE(s.data().buyerName, QStringLiteral("张伟"));
    QCOMPARE(s.data().buyerTel, QStringLiteral("13800138001"));
    // The total is the server's figure with the unit added. Summing up the catalogue would come
    // out too low, since half the films are missing from it.
    QCOMPARE(s.selectionView().totalText, map.at(QStringLiteral("zrl")) + QLatin1Char('G'));
    QCOMPARE(s.diskCountCombo().currentIndex(), 0);
    QCOMPARE(s.diskSizeCombo().currentIndex(), 1);
    QCOMPARE(s.data().diskSource, 0);
    QCOMPARE(s.filterCombo().currentIndex(), 1);
    QCOMPARE(s.controls().control(ctl::CollapseButton).caption, QStringLiteral("开始选片"));
    // The draft was saved before browsing.
    QCOMPARE(MemberFixture::readValue(def, kTemp, QStringLiteral("YP_SET")), QStringLiteral("1199"));
    QCOMPARE(MemberFixture::readValue(def, kTemp, QStringLiteral("NAME")), QStringLiteral("草稿"));

    // The same order again: nothing; another one: no second save.
    onHistoryDoubleClick(*fx.context, 0);
    QCOMPARE(fx.shop.requests(QStringLiteral("/tool/get_order_info.php")).size(), 1);
    onHistoryDoubleClick(*fx.context, 1);
    QCOMPARE(fx.shop.requests(QStringLiteral("/tool/get_order_info.php")).size(), 2);
    QCOMPARE(s.browsing().order, QStringLiteral("0312100001"));
    // At this moment the name in memory belongs to the first order. A second save would have
    // written it over the draft, so the draft is saved only when browsing begins.
    QCOMPARE(MemberFixture::readValue(def, kTemp, QStringLiteral("NAME")), QStringLiteral("草稿"));

    // Back to selecting: the draft returns from the record.
    fx.controller->onCommand(ctl::CollapseButton);
    QVERIFY(!s.browsing().active);
    QCOMPARE(s.draft().selected, std::set<int>{1199});
    QCOMPARE(s.data().buyerName, QStringLiteral("草稿"));

    // Offline, a double click only explains why nothing happens.
    s.setOffline(true);
    onHistoryDoubleClick(*fx.context, 0);
    QVERIFY(!s.browsing().active);
    QCOMPARE(messagesOf(fx.ui).last(),
             (QPair<QString, QString>{QStringLiteral("【错误】您的网络不处在连接状态！"),
                                      QStringLiteral("\n请检查网络情况后，重启Corvala，再查看定单详情\n")}));
}

// Pays one order with exactly enough on the card, then tries again to see the server's refusal,
// and a third time with the connection dropped.
void TestMemberSession::payment()
{
    MemberFixture fx;
    START_SHOP(fx);
    fx.open();
    fx.login(kZhang, QStringLiteral("123456"));
    MainState &s = *fx.state;
    const QString order = QStringLiteral("0312100001");
    const int row = historyRowOf(s, order);
    QVERIFY(row >= 0);
    // Adds a second row with the same number. A payment has to update all rows of that order and
    // not just the one that was opened.
    addHistoryRow(s.historyList(), HistoryRow{order, QStringLiteral("12部"), QStringLiteral("未付款"), QString(),
                                              QString(), HistoryLook::Unpaid});
    onHistoryDoubleClick(*fx.context, row);
    QVERIFY(s.browsing().active);
    QVERIFY(!s.browsing().paid);
    QVERIFY(s.controls().control(ctl::PayButton).visible);
    fx.ui.messages.clear();

    // One 500G disk: exactly the card's 500G.
    testing::arrange(s).draft.diskSizeChoice = 0;
    testing::arrange(s).draft.diskCountChoice = 0;
    QCOMPARE(s.orderSizeGb(), 500.0);
    fx.controller->onCommand(ctl::PayButton);
    const auto pays = fx.shop.requests(QStringLiteral("/tool/pay_order.php"));
    QCOMPARE(pays.size(), 1);
    QCOMPARE(pays.first().queryValue(QStringLiteral("order")), order);
    QCOMPARE(pays.first().queryValue(QStringLiteral("rand")), QStringLiteral("0"));
    QCOMPARE(messagesOf(fx.ui), (QList<QPair<QString, QString>>{{QString(), QStringLiteral("会员支付成功！")}}));
    // 500.00 - 500 leaves 0.00, and the gauge turns to its second pair of colours. Its remainder
    // of 0.8 is the fixed value for a balance below a tenth of the largest disk.
    QCOMPARE(s.login().member.cardCapacity, QStringLiteral("0.00G"));
    const GaugeState g = s.controls().gauge(ctl::CardGauge);
    QCOMPARE(g.start, (Rgb{250, 115, 70})); // another such order would not be covered
    QCOMPARE(g.end, (Rgb{250, 60, 0}));
    QCOMPARE(g.caption, QStringLiteral("0.00G"));
    QVERIFY(qAbs(g.remainder - 0.8) < 1e-9);
    int paidRows = 0;
    for (int r = 0; r < s.historyList().GetItemCount(); ++r) {
        if (s.historyList().GetItemText(r, 0) != order)
            continue;
        ++paidRows;
        QCOMPARE(s.historyList().GetItemText(r, HistoryColumn::State), QStringLiteral("已付款"));
        // The red of an unpaid order gives way to the ordinary text colour, so the colour must be
        // reset and not just the text.
        QCOMPARE(s.historyList().GetCell(r, HistoryColumn::State)->textColour,
                 s.historyList().GetSystemColours().windowText);
    }
    QCOMPARE(paidRows, 2);
    QVERIFY(s.browsing().paid);
    QVERIFY(!s.controls().control(ctl::PayButton).visible);

    // The server refuses a second payment of the same order.
    s.setCardCapacity(QStringLiteral("500.00G"));
    fx.ui.messages.clear();
    fx.controller->onCommand(ctl::PayButton);
    QCOMPARE(messagesOf(fx.ui), (QList<QPair<QString, QString>>{{QStringLiteral("【错误】会员支付失败！"),
                                                                 QStringLiteral("该定单已付款，无需重复支付！")}}));
    QCOMPARE(s.login().member.cardCapacity, QStringLiteral("500.00G"));

    // Payment time-out: offline, nothing shown.
    QVERIFY(fx.shop.setFault(QStringLiteral("/tool/pay_order.php"), QStringLiteral("drop")));
    fx.ui.messages.clear();
    fx.controller->onCommand(ctl::PayButton);
    QVERIFY(fx.ui.messages.isEmpty());
    QVERIFY(s.run().offline);
}

// Which page opens when the card does not cover the order. The main shop uses its own page, an
// agent's address is opened only if it is a web address, and an agent without cards opens none
// even when the address would do.
void TestMemberSession::topUp_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("shopUrl");
    QTest::addColumn<QString>("opened"); // "BASE" stands for the server's address
    QTest::newRow("main shop") << int(MemberFixture::Build::MainShop) << QString() << "BASE/vipcharge.htm";
    QTest::newRow("agent's page") << int(MemberFixture::Build::AgentWithCards) << "https://shop.example/charge"
                                  << "https://shop.example/charge";
    QTest::newRow("agent's page not a web address")
        << int(MemberFixture::Build::AgentWithCards) << "file:///etc/passwd" << QString();
    QTest::newRow("agent's page a program") << int(MemberFixture::Build::AgentWithCards) << "calc.exe" << QString();
    QTest::newRow("agent without cards") << int(MemberFixture::Build::AgentWithoutCards)
                                         << "https://shop.example/charge" << QString();
}

// Calls the payment command directly and reads its result: false means that it stopped to advise a
// top-up, true that a payment was started.
void TestMemberSession::topUp()
{
    QFETCH(int, build);
    QFETCH(QString, shopUrl);
    QFETCH(QString, opened);
    MemberFixture fx;
    START_SHOP(fx);
    fx.open(MemberFixture::Build(build));
    MainState &s = *fx.state;
    int workers = 0;
    fx.context->startWorker = [&workers](WorkflowContext::Worker) { ++workers; };
    testing::arrange(s).shop.shopUrl = shopUrl;
    // One hundredth below the 1000 GB that one disk of the second size costs, so the refusal
    // happens right at the limit.
    s.setCardCapacity(QStringLiteral("999.99G"));
    testing::arrange(s).draft.diskSizeChoice = 1; // 1000G
    testing::arrange(s).draft.diskCountChoice = 0;
    QVERIFY(!onPayCommand(*fx.context));
    QCOMPARE(workers, 0);
    QCOMPARE(messagesOf(fx.ui),
             (QList<QPair<QString, QString>>{{QStringLiteral("【温馨提示】请及时充值"),
                                              QStringLiteral("\n具体充值步骤,可以参照以下页面，或联系本站客服!\n")}}));
    // The server's address is known only once it runs, so the table holds a placeholder that is
    // replaced here.
    opened.replace(QStringLiteral("BASE"), fx.shop.baseUrl());
    QCOMPARE(fx.ui.browserUrls, opened.isEmpty() ? QStringList() : QStringList{opened});

    // Exactly enough: the payment is attempted.
    s.setCardCapacity(QStringLiteral("1000.00G"));
    QVERIFY(onPayCommand(*fx.context));
    QCOMPARE(workers, 1);
}

void TestMemberSession::passwordChange_data()
{
    QTest::addColumn<bool>("autoLogin");
    QTest::newRow("automatic login on") << true;
    QTest::newRow("automatic login off") << false;
}

// Goes through a refusal, a cancelled dialog and a success in turn. Only the success may change
// the digest in memory, and the record changes only if the automatic login keeps a password there.
void TestMemberSession::passwordChange()
{
    QFETCH(bool, autoLogin);
    MemberFixture fx;
    START_SHOP(fx);
    fx.open();
    fx.login(kZhang, QStringLiteral("123456"));
    MainState &s = *fx.state;
    const QString mine = fx.memberRecordPath(kZhang);
    if (autoLogin) {
        testing::arrange(s).data.autoLogin = 1;
        fx.controller->onCheckBoxClicked(ctl::AutoLogin);
    }
    // Taken after the check box was handled, so the login keys are already part of the content
    // that the refusal must not alter.
    const QByteArray before = readBytes(mine);
    fx.ui.messages.clear();

    // Refused by the server: nothing changes.
    s.setPasswordDigest(passwordDigest(QStringLiteral("notmine")));
    fx.ui.passwordResults.enqueue({true, QStringLiteral("notmine"), QStringLiteral("abcdef12")});
    fx.controller->onCommand(ctl::PasswordButton);
    QCOMPARE(messagesOf(fx.ui), (QList<QPair<QString, QString>>{{QStringLiteral("【错误】修改密码失败！"),
                                                                 QStringLiteral("原密码错误，请重新输入！")}}));
    QCOMPARE(s.login().member.passwordDigest, passwordDigest(QStringLiteral("notmine")));
    QCOMPARE(readBytes(mine), before);

    // Cancelled: no request.
    s.setPasswordDigest(passwordDigest(QStringLiteral("123456")));
    // Forgets the refused request, so that none is expected after the cancelled dialog and exactly
    // one after the success.
    fx.shop.clearRequests();
    fx.ui.passwordResults.enqueue({});
    fx.controller->onCommand(ctl::PasswordButton);
    QVERIFY(fx.shop.requests(QStringLiteral("/tool/change_member_pwd.php")).isEmpty());

    fx.ui.messages.clear();
    fx.ui.passwordResults.enqueue({true, QStringLiteral("123456"), QStringLiteral("abcdef12")});
    fx.controller->onCommand(ctl::PasswordButton);
    // The trailing 1 shows that a change asked for by the member includes the field for the old
    // password, unlike the offer made after a login with the default one.
    QVERIFY(fx.ui.calls.contains(QStringLiteral("openPasswordDialog|1")));
    QCOMPARE(messagesOf(fx.ui),
             (QList<QPair<QString, QString>>{{QString(), QStringLiteral("密码修改成功，请牢记您的新密码！")}}));
    const QString fresh = passwordDigest(QStringLiteral("abcdef12"));
    QCOMPARE(s.login().member.passwordDigest, fresh);
    const auto changes = fx.shop.requests(QStringLiteral("/tool/change_member_pwd.php"));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().queryValue(QStringLiteral("pwd_new")), fresh);
    if (autoLogin) {
        // The stored login has to follow the new password, or the next automatic login would be
        // refused. It must open to the new digest, and neither digest may be readable in the file.
        const QString stored = MemberFixture::readValue(mine, kTemp, QStringLiteral("VIP_PWD"));
        QCOMPARE(storedDigestReader(fx.data.path())(stored), fresh);
        QVERIFY(!recordText(mine).contains(fresh));
        QVERIFY(!recordText(mine).contains(passwordDigest(QStringLiteral("123456"))));
    } else {
        // Without the automatic login no password is kept in the record, so a change gives no
        // reason to write it.
        QCOMPARE(readBytes(mine), before);
    }
}

// Runs the login and the refresh on real worker threads, where results arrive later. Every check
// that depends on them has to wait first.
void TestMemberSession::workersOnTheirOwnThreads()
{
    MemberFixture fx;
    START_SHOP(fx);
    fx.open();
    MainState &s = *fx.state;
    // Declared after the fixture, so the host, context and controller are destroyed before the
    // state they point to.
    WorkerHost host(&s);
    WorkflowContext context(s, host);
    QCOMPARE(context.dataFolder, fx.data.path());
    MainController controller(context);

    fx.login(kZhang, QStringLiteral("123456"));
    // The QTRY macros process events while they wait, so results handed back to this thread can
    // arrive. A plain check would run before the worker is done.
    QTRY_VERIFY_WITH_TIMEOUT(s.login().loggedIn, 60000);
    // Being logged in is not the end of the work. The order list is counted only once no worker is
    // left running.
    QTRY_COMPARE_WITH_TIMEOUT(host.runningCount(), 0, 60000);
    QCOMPARE(historyNumbers(s).size(), 5);

    // The refresh the start-up handshake asks for runs on the host as well.
    QVERIFY(context.startOrderStateRefresh);
    context.startOrderStateRefresh();
    QTRY_COMPARE_WITH_TIMEOUT(host.runningCount(), 0, 60000);
    QCOMPARE(fx.shop.requests(QStringLiteral("/tool/get_order_state.php")).size(), 1);
    QCOMPARE(historyNumbers(s).size(), 4); // the order in state 7 is gone
    // All threads have to be finished before the local objects go out of scope, since workers use
    // the state.
    QVERIFY(host.joinAll());
}

namespace {

// A catalogue cache file as the refresh writes it (UTF-8 with BOM, CR LF):
// films first..last of 10 GB each, the films corvala-shopd sells.
void writeShopCache(const QString &path, int first, int last)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (int id = first; id <= last; ++id) {
        FilmRecord f;
        f.id = id;
        f.version = 1;
        f.setChineseName(QStringLiteral("影片%1").arg(id));
        f.setCategory(QStringLiteral("剧情"));
        f.setEnglishName(QStringLiteral("Film %1").arg(id));
        f.setFormat(QStringLiteral("MKV 1080P"));
        f.setImdbScore(QStringLiteral("7.5"));
        f.setPopularity(QStringLiteral("10"));
        f.setReleaseDate(QStringLiteral("2010-07-16"));
        f.setSizeGb(QStringLiteral("10.00"));
        f.setSubtitles(QStringLiteral("中文"));
        f.setUpdateDate(QStringLiteral("2026-01-01"));
        // Formatted lines get their CR LF endings while still text and are encoded afterwards, so
        // the replacement works on characters and not on UTF-8 bytes.
        bytes += formatFilmLine(f).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toUtf8();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// A member's whole visit driven the way the window drives it: commands,
// list clicks and double clicks into MainState, the member code behind them,
// corvala-shopd answering.
void TestMemberSession::wholeSessionThroughTheWindow()
{
    corvala::testing::ShopdRunner::Options options;
    options.catalogue = 200;
    corvala::testing::ShopdRunner shop(options);
    QString error;
    QVERIFY2(shop.start(&error), qPrintable(error));
    QTemporaryDir docs, data;
    const QDir folder(docs.path());
    // Two files of 100 films each, 1001 to 1100 and 1101 to 1200, give the 200 films expected
    // after the start and match the size of the server's catalogue.
    writeShopCache(folder.filePath(QStringLiteral("hdfilm.dat")), 1001, 1100);
    writeShopCache(folder.filePath(QStringLiteral("hdfilmnew.dat")), 1101, 1200);
    const SettingsFile settings(folder.filePath(QStringLiteral("hdconfig.ini")));
    settings.writeText(u"BASE_CFG", QStringView(u"LAST_UP"), QStringView(u"2026-12-01"));
    // Two disk sizes with keys counted from 1. The first, 500G, is the one chosen below by index
    // 0.
    settings.writeInt(u"HD_TYPE_INFO", u"COUNT", 2);
    settings.writeText(u"HD_TYPE_INFO", QStringView(settings::hdTypeKey(1)), QStringView(u"500G"));
    settings.writeText(u"HD_TYPE_INFO", QStringView(settings::hdTypeKey(2)), QStringView(u"1000G"));
    settings.writeInt(u"SHOP_INFO", u"LXR_INFO", 1);

    MainConfig config;
    config.documentsFolder = docs.path();
    config.programFolder = docs.path();
    config.dataFolder = data.path();
    config.baseUrl = shop.baseUrl();
    // Declared in order of dependence: the state uses the port, the context uses the state and the
    // host, and the controller uses the context. They are destroyed in reverse, so none outlives
    // what it refers to.
    FakeUiPort ui;
    MainState s(config, ui);
    // Unlike the host in the threaded test, this one is expected to finish the work before a
    // command returns: the results are checked straight after each command, without waiting.
    WorkerHost host(&s, true);
    WorkflowContext context(s, host);
    context.timeouts.pageMs = 10000;
    // A fixed clock makes the stored submission time and the spacing check independent of the real
    // time.
    context.now = [] { return qint64(1765000000); };
    MainController controller(context);
    // The server is there and the caches are current: the start takes the
    // catalogue from them and asks for the order states.
    controller.onlineStart = [&] {
        s.loadShopDetailsFromSettings();
        QVERIFY(s.loadCatalogue());
        s.applyPersonalRecord();
        applyFilter(s);
        fillHistory(context, true);
    };

    controller.start();
    QCOMPARE(int(s.catalogue().size()), 200);
    QCOMPARE(s.filmList().GetItemCount(), 200);
    QVERIFY(ui.messages.isEmpty());
    QVERIFY(s.controls().control(ctl::LoginButton).visible);

    // Log in.
    testing::arrange(s).data.cardNumber = kZhang;
    testing::arrange(s).data.password = QStringLiteral("123456");
    controller.onCommand(ctl::LoginButton);
    QVERIFY(s.login().loggedIn);
    QCOMPARE(messagesOf(ui), (QList<QPair<QString, QString>>{{QString(), kLoginOk}}));
    QCOMPARE(s.controls().control(ctl::LoginButton).caption, QStringLiteral("退出登录"));
    const int ordersBefore = s.historyList().GetItemCount();
    QVERIFY(ordersBefore > 0);

    // Tick three films in the list and submit them on one 500G disk.
    for (int id : {1010, 1020, 1030})
        s.filmList().ClickCell(filmRowOf(s, id), 0);
    QCOMPARE(s.draft().selected, (std::set<int>{1010, 1020, 1030}));
    QCOMPARE(s.selectionView().totalText, QStringLiteral("30.00G"));
    testing::arrange(s).data.buyerName = QStringLiteral("张伟");
    testing::arrange(s).data.buyerTel = QStringLiteral("13800138001");
    testing::arrange(s).data.buyerAddress = QStringLiteral("北京市海淀区");
    testing::arrange(s).data.remark = QStringLiteral("无");
    s.diskCountCombo().setCurrentIndex(0);
    s.diskSizeCombo().setCurrentIndex(0);
    ui.messages.clear();
    controller.onCommand(ctl::SubmitButton);
    const auto posts = shop.requests(QStringLiteral("/tool/order_submit.php"));
    QCOMPARE(posts.size(), 1);
    // The films are sent in ascending order, separated by commas.
    QCOMPARE(posts.first().formValue(QStringLiteral("select_yp")), QStringLiteral("1010,1020,1030"));
    const QString number = s.browsing().order;
    // Only the last message is examined, as the question about the 435 GB still free may come
    // before it.
    QCOMPARE(messagesOf(ui).last().second, QStringLiteral("定单号:") + number);
    QCOMPARE(s.historyList().GetItemCount(), ordersBefore + 1);
    const int row = s.historyList().GetItemCount() - 1;
    QCOMPARE(s.historyList().GetItemText(row, HistoryColumn::OrderNumber), number);

    // Back to selecting, then open the order again from the history.
    controller.onCommand(ctl::CollapseButton);
    QVERIFY(!s.browsing().active);
    // The submission emptied the draft in the record. Going back to selecting reloads it from
    // there, so no film is left ticked.
    QVERIFY(s.draft().selected.empty());
    s.historyList().Notify(LN_DBLCLK, row, 0);
    QVERIFY(s.browsing().active);
    QCOMPARE(s.browsing().order, number);
    // The order is fetched from the server again, so this also shows that the server stored what
    // was submitted.
    QCOMPARE(s.draft().selected, (std::set<int>{1010, 1020, 1030}));
    QVERIFY(s.controls().control(ctl::PayButton).visible);

    // Pay it from the card.
    ui.messages.clear();
    controller.onCommand(ctl::PayButton);
    QCOMPARE(messagesOf(ui), (QList<QPair<QString, QString>>{{QString(), QStringLiteral("会员支付成功！")}}));
    QVERIFY(s.browsing().paid);
    QCOMPARE(s.historyList().GetItemText(row, HistoryColumn::State), QStringLiteral("已付款"));
    // The card is charged for the 500G disk and not for the 30 GB of films, which uses up its
    // whole balance.
    QCOMPARE(s.login().member.cardCapacity, QStringLiteral("0.00G"));

    // Change the password; the server takes the new one from now on.
    ui.messages.clear();
    ui.passwordResults.enqueue({true, QStringLiteral("123456"), QStringLiteral("abcdef12")});
    controller.onCommand(ctl::PasswordButton);
    QCOMPARE(messagesOf(ui),
             (QList<QPair<QString, QString>>{{QString(), QStringLiteral("密码修改成功，请牢记您的新密码！")}}));
    QCOMPARE(s.login().member.passwordDigest, passwordDigest(QStringLiteral("abcdef12")));

    // Log out, and back in with the new password.
    controller.onCommand(ctl::CollapseButton);
    controller.onCommand(ctl::LoginButton);
    QVERIFY(!s.login().loggedIn);
    QCOMPARE(s.controls().control(ctl::LoginButton).caption, QStringLiteral("会员登录"));
    // Without a member there is no card to pay from, so the button has to go.
    QVERIFY(!s.controls().control(ctl::PayButton).visible);
    ui.messages.clear();
    testing::arrange(s).data.cardNumber = kZhang;
    testing::arrange(s).data.password = QStringLiteral("abcdef12");
    controller.onCommand(ctl::LoginButton);
    QVERIFY(s.login().loggedIn);
    // The new login merges the server's orders into the list again. The submitted order must be
    // found in its old row and not be moved.
    QCOMPARE(historyRowOf(s, number), row);
    controller.onCommand(ctl::LoginButton);
    QVERIFY(!s.login().loggedIn);
}

// As with any Q_OBJECT class defined in a .cpp, the moc output is included below once the class is
// complete.
CORVALA_TEST_CLASS(TestMemberSession)
CORVALA_TEST_GUILESS_MAIN(TestMemberSession)
#include "test_member_session.moc"
