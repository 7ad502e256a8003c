// Online starts against corvala-shopd on a loopback port: the handshake, the
// catalogue, star and filter refresh, their time-outs and faults, and two
// exchanges running at once on real worker threads.
#include "support/test_runner.h"
#include "support/workflow_fixture.h"

#include "core/catalogue/version_list.h"
#include "core/exchange/page_exchange.h"
#include "core/workflows/catalogue_refresh.h"
#include "core/workflows/filter_download.h"
#include "core/workflows/star_refresh.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace corvala;
using namespace corvala::testing;
using corvala::testing::ShopdRequest;
using corvala::testing::ShopdRunner;

namespace {

// Drives complete program starts against a local test server and checks the pages requested, the
// files and settings written, the messages shown and the state in memory. initTestCase() runs one
// start with an empty film file and records its outcome in the m_ members, which the other tests
// only read. Most of them copy m_seed into a new OnlineStart as a full, current cache, then change
// the server or the settings and compare. A test that needs a server starts its own ShopdRunner,
// so changes to films, revisions or faults do not reach the next test. Server changes and seeding
// have to come before start(), because the start reads both.
const QString kCatalogueQuery = QStringLiteral("/tool/ypxx_query.php");
const QString kStarQuery = QStringLiteral("/tool/star_query.php");
const QString kOfflineCaption = QStringLiteral("【温馨提示】获取远程影片列表超时！");
const QString kFetchCaption = QStringLiteral("【错误】获取远程电影列表失败");

// Ids whose line in a star cache file carries a star text.
std::set<int> idsWithStarText(const QByteArray &file)
{
    // A line counts only with exactly three fields, a version above 0 and a text that is not
    // blank. "12|2|good" yields 12, while "12|0|good" and "12|2|" yield nothing.
    std::set<int> ids;
    for (QByteArray line : file.split('\n')) {
        // Only the first line can carry the UTF-8 byte order mark. Left in place, it would make
        // toInt() fail on the first id and return 0.
        if (line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        const QList<QByteArray> fields = line.trimmed().split('|');
        if (fields.size() == 3 && fields[1].toInt() > 0 && !fields[2].trimmed().isEmpty())
            ids.insert(fields[0].toInt());
    }
    return ids;
}

// The set drops order and repeats, so a comparison through it proves only which ids were asked
// for. Tests that care about order compare the text itself. Skipping empty parts makes an empty
// list give an empty set and not {0}.
std::set<int> idsOf(const QString &list)
{
    std::set<int> out;
    for (const QString &piece : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out.insert(piece.toInt());
    return out;
}

// Keeps the order in which the messages were shown, so comparing with a list also checks their
// sequence.
QStringList captions(const FakeUiPort &ui)
{
    QStringList out;
    for (const auto &m : ui.messages)
        out << m.caption;
    return out;
}

} // namespace

// Qt Test calls initTestCase() before the other slots and skips them if it fails, so they can rely
// on the recorded members. A slot ending in _data supplies the rows for the slot of the same name,
// which then runs once per row.
class TestWorkflows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void firstStartRequestsEveryFilmOnce();
    void currentCacheIsNotRefreshed();
    void versionBumpFetchesOnlyNewAndChanged();
    void upgradeOffer_data();
    void upgradeOffer();
    void shopDetails_data();
    void shopDetails();
    void hiddenFilmListIsNotRefreshed();
    void filterFileThreshold_data();
    void filterFileThreshold();
    void starRefreshFetchesStaleTexts();
    void smallCatalogueIsDropped();
    void faults_data();
    void faults();
    void overlappingExchangesOnThreads();
    void threadedStartReachesTheSameState();

private:
    // The files a first start left, and what it asked for.
    QMap<QString, QByteArray> m_seed;
    QList<ShopdRequest> m_firstCatalogueRequests;
    QList<ShopdRequest> m_firstStarRequests;
    std::set<int> m_serverIds;
    // -2 stands for "no result recorded". The handshake results expected in these tests are 0 and
    // -1, so a worker that never finished cannot pass for either.
    int m_firstStartResult = -2;
    QStringList m_firstStartCaptions;
    int m_firstCatalogueSize = 0;
    // Counts films that have both a star version above 0 and a star text.
    int m_firstStarTexts = 0;
    QString m_firstTitle;
    QStringList m_firstDiskSizes;
    int m_firstDiskIndex = -2;
    // Names of temporary or side files still present after the first start; the list is expected
    // to be empty.
    QStringList m_leftovers;
};

// Everything later tests need is copied into members here, because the server and the run are
// locals that end with this function. The results are read straight after start() without waiting,
// unlike in the threaded tests, which pass false to OnlineStart.
void TestWorkflows::initTestCase()
{
    ShopdRunner shop;
    QVERIFY(startShop(shop));
    const auto list = shop.get(QStringLiteral("/tool/hdfilmver.txt"));
    QVERIFY(list.ok);
    m_serverIds = parseVersionList(list.body).ids;
    // Later tests step up to 1000 places into this set with std::next, which checks no bounds.
    // This minimum keeps those steps inside the set.
    QVERIFY(m_serverIds.size() >= 3000);

    OnlineStart run(shop.baseUrl());
    run.seed({{QStringLiteral("hdfilm.dat"), QByteArray()}}); // shipped with the program, empty
    run.start();
    m_firstStartResult = run.results.value(QStringLiteral("handshake"), -2);
    m_firstStartCaptions = captions(run.ui);
    m_firstCatalogueRequests = shop.requests(kCatalogueQuery);
    m_firstStarRequests = shop.requests(kStarQuery);
    m_firstCatalogueSize = int(run.state->catalogue().size());
    // Star version and star text are both required, so a film with a version but no text does not
    // add to the count.
    for (const auto &[id, film] : run.state->catalogue())
        m_firstStarTexts += film.star.starVersion > 0 && !film.star.starText.isEmpty() ? 1 : 0;
    m_firstTitle = run.state->controls().windowTitle();
    m_firstDiskSizes = run.state->diskSizeCombo().items();
    m_firstDiskIndex = run.state->diskSizeCombo().currentIndex();
    // Every file goes into the seed under its own name. Names ending in .tmp or containing ".dat."
    // are noted as leftovers as well, which firstStartRequestsEveryFilmOnce() then rejects.
    for (const QString &name : QDir(run.docs.path()).entryList(QDir::Files)) {
        if (name.endsWith(QLatin1String(".tmp")) || name.contains(QLatin1String(".dat.")))
            m_leftovers << name;
        m_seed.insert(name, run.bytes(name));
    }
}

// Runs no start of its own; it judges what initTestCase() recorded.
void TestWorkflows::firstStartRequestsEveryFilmOnce()
{
    QCOMPARE(m_firstStartResult, 0);
    QVERIFY2(m_firstStartCaptions.isEmpty(), qPrintable(m_firstStartCaptions.join(QLatin1Char('\n'))));
    QCOMPARE(m_firstCatalogueRequests.size(), 1);
    const QString list = m_firstCatalogueRequests.first().formValue(QStringLiteral("post_ypid"));
    // A std::set iterates in ascending order, so the joined text is the one correct list.
    // Comparing strings catches a repeated or misplaced id that a set comparison would hide.
    QStringList expected;
    for (int id : m_serverIds)
        expected << QString::number(id);
    QCOMPARE(list, expected.join(QLatin1Char(','))); // every id once, ascending
    QCOMPARE(m_firstCatalogueSize, int(m_serverIds.size()));

    const QByteArray cache = m_seed.value(QStringLiteral("hdfilmnew.dat"));
    QVERIFY(cache.startsWith("\xEF\xBB\xBF"));
    QVERIFY(cache.size() > 307200);
    // One line end per film: a lost or doubled line would change the count.
    QCOMPARE(cache.count("\r\n"), qsizetype(m_serverIds.size()));
    QVERIFY(m_leftovers.isEmpty());

    // Settings of the refresh and of the shop details.
    QTemporaryDir dir;
    // SettingsFile works on a file name, so the recorded bytes are first put into a temporary
    // file.
    QFile ini(dir.filePath(QStringLiteral("hdconfig.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(m_seed.value(QStringLiteral("hdconfig.ini")));
    // Closing flushes the buffered bytes; without it the settings could be read from an empty or
    // partial file.
    ini.close();
    const SettingsFile s(ini.fileName());
    QCOMPARE(s.read(settings::kYpxxId), 1);
    QCOMPARE(s.read(settings::kLastUp), QStringLiteral("2026-12-14"));
    QCOMPARE(s.read(settings::kBaseId), 1);
    QCOMPARE(s.read(settings::kStarId), 1);
    QCOMPARE(s.read(settings::kShopWebUrl), QStringLiteral("Corvala高清影视"));
    QCOMPARE(s.read(settings::kFilterCount), 13);
    QCOMPARE(s.read(settings::kHdTypeCount), 5);
    QCOMPARE(s.readText(settings::kHdTypeInfo, u"HD_05"), QStringLiteral("4000G"));

    QCOMPARE(m_firstTitle, QStringLiteral("Corvala-> Corvala高清影视（ 更新至【2026-12-14】）"));
    QCOMPARE(m_firstDiskSizes, (QStringList{QStringLiteral("500G"), QStringLiteral("1000G"), QStringLiteral("2000G"),
                                            QStringLiteral("3000G"), QStringLiteral("4000G")}));

    // The star worker ran after the handshake and asked for every film.
    QCOMPARE(m_firstStarRequests.size(), 1);
    // Compared as sets, so the order of the ids in the star request is left open here.
    QCOMPARE(idsOf(m_firstStarRequests.first().formValue(QStringLiteral("post_ypid"))), m_serverIds);
    QVERIFY(m_seed.value(QStringLiteral("hdstar.dat")).size() >= 102400);
    QVERIFY(m_firstStarTexts > 3000);
}

// The seed holds the same revisions as a newly started server, so after asking for them the start
// should find nothing to fetch.
void TestWorkflows::currentCacheIsNotRefreshed()
{
    ShopdRunner shop;
    QVERIFY(startShop(shop));
    OnlineStart run(shop.baseUrl());
    run.seed(m_seed);
    run.start();
    QCOMPARE(run.results.value(QStringLiteral("handshake"), -2), 0);
    // The revision page is still asked for once. The empty request lists that follow show that
    // equal revisions stop the shop details, the catalogue and the star refresh before their first
    // page.
    QVERIFY(shop.requests(QStringLiteral("/tool/get_id.htm")).size() == 1);
    QVERIFY(shop.requests(QStringLiteral("/tool/get_base.php")).isEmpty());
    QVERIFY(shop.requests(QStringLiteral("/tool/hdfilmver.txt")).isEmpty());
    QVERIFY(shop.requests(QStringLiteral("/tool/get_ypxx.htm")).isEmpty());
    QVERIFY(shop.requests(kCatalogueQuery).isEmpty());
    QVERIFY(shop.requests(QStringLiteral("/tool/get_star.htm")).isEmpty());
    QCOMPARE(int(run.state->catalogue().size()), m_firstCatalogueSize);
    QVERIFY(run.ui.messages.isEmpty());
    // A byte comparison also catches a cache that was rewritten with the same films in another
    // form.
    QCOMPARE(run.bytes(QStringLiteral("hdfilmnew.dat")), m_seed.value(QStringLiteral("hdfilmnew.dat")));
    // Shop details from the settings file: disk types, title.
    QCOMPARE(run.state->diskSizeCombo().items(), m_firstDiskSizes);
    QCOMPARE(run.state->diskSizeCombo().currentIndex(), m_firstDiskIndex);
    QVERIFY(!run.state->run().offline);
}

void TestWorkflows::versionBumpFetchesOnlyNewAndChanged()
{
    ShopdRunner shop;
    QVERIFY(startShop(shop));
    // Positions 10, 500 and 20 differ, so the two changed films and the removed one are never the
    // same film.
    const int a = *std::next(m_serverIds.begin(), 10);
    const int b = *std::next(m_serverIds.begin(), 500);
    const int gone = *std::next(m_serverIds.begin(), 20);
    QVERIFY(shop.bumpFilms({b, a}));
    const std::set<int> added = shop.addFilms(2);
    QCOMPARE(added.size(), std::size_t(2));
    QVERIFY(shop.removeFilms({gone}));
    // Empties the request log so that the counts below cover this start only.
    QVERIFY(shop.clearRequests());

    OnlineStart run(shop.baseUrl());
    run.seed(m_seed);
    run.start();
    QCOMPARE(run.results.value(QStringLiteral("handshake"), -2), 0);
    QVERIFY2(run.ui.messages.isEmpty(), qPrintable(captions(run.ui).join(QLatin1Char('\n'))));

    const auto requests = shop.requests(kCatalogueQuery);
    QCOMPARE(requests.size(), 1);
    // The removed film is not expected in the request: it has to disappear from the catalogue
    // without being asked for.
    std::set<int> expected = added;
    expected.insert(a);
    expected.insert(b);
    QCOMPARE(idsOf(requests.first().formValue(QStringLiteral("post_ypid"))), expected);
    const QString list = requests.first().formValue(QStringLiteral("post_ypid"));
    // The set comparison above hides order and repeats; this one checks the exact text that was
    // sent.
    QCOMPARE(list, requestList(expected));

    const FilmCatalogue &c = run.state->catalogue();
    QVERIFY(!c.contains(gone));
    for (int id : added)
        QVERIFY(c.contains(id));
    QCOMPARE(c.find(a)->version, 2);
    // Two films added and one removed: N + 2 - 1 = N + 1.
    QCOMPARE(int(c.size()), m_firstCatalogueSize + 1);
    // Star texts survive the reload of the refreshed catalogue.
    const int unchanged = *std::next(m_serverIds.begin(), 1000);
    // Position 1000 is none of the positions changed above, so this film's star text was not
    // fetched in this run and has to come through the reload intact.
    QVERIFY(c.find(unchanged)->star.starVersion > 0);
    QVERIFY(!c.find(unchanged)->star.starText.isEmpty());

    const QByteArray cache = run.bytes(QStringLiteral("hdfilmnew.dat"));
    QVERIFY(cache.contains(QByteArray::number(*added.begin()) + "|"));
    QVERIFY(!cache.startsWith(QByteArray::number(gone) + "|"));
    // The leading line feed ties the match to the start of a line. Without it, a search for "12|"
    // would also hit the line of film 112.
    QVERIFY(!cache.contains("\n" + QByteArray::number(gone) + "|"));
    // The seed stores 1 and each of the three server changes raises the revision by one, also the
    // one that adds two films: 1 + 3 = 4.
    QCOMPARE(run.settings().read(settings::kYpxxId), 4); // bump, add, remove
    // The star refresh asked for the changed and new films only.
    const auto starRequests = shop.requests(kStarQuery);
    QCOMPARE(starRequests.size(), 1);
    std::set<int> starIds = idsOf(starRequests.first().formValue(QStringLiteral("post_ypid")));
    QCOMPARE(starIds, expected);
}

// The rows lie on both sides of 1108, the number for which no upgrade is offered. Only a higher
// server number may prompt; 1107 is treated like an equal one.
void TestWorkflows::upgradeOffer_data()
{
    QTest::addColumn<int>("progId");
    QTest::addColumn<int>("answer"); // MessageAnswer
    QTest::addColumn<bool>("prompted");
    QTest::addColumn<bool>("upgrading");
    // Yes is queued even where no prompt is expected, so a prompt shown by mistake would also
    // start an upgrade and fail the later checks.
    QTest::newRow("same version") << 1108 << int(MessageAnswer::Yes) << false << false;
    QTest::newRow("newer, no") << 1109 << int(MessageAnswer::No) << true << false;
    QTest::newRow("newer, yes") << 1109 << int(MessageAnswer::Yes) << true << true;
    QTest::newRow("older") << 1107 << int(MessageAnswer::Yes) << false << false;
}

void TestWorkflows::upgradeOffer()
{
    QFETCH(int, progId);
    QFETCH(int, answer);
    QFETCH(bool, prompted);
    QFETCH(bool, upgrading);
    ShopdRunner shop;
    QVERIFY(startShop(shop));
    QVERIFY(shop.setMeta(QStringLiteral("PROG_ID"), QString::number(progId)));
    OnlineStart run(shop.baseUrl());
    run.seed(m_seed);
    // The prompt appears during start(), so the answer has to be waiting in the queue beforehand.
    run.ui.answers.enqueue(MessageAnswer(answer));
    run.start();

    const QString caption = QStringLiteral("【温馨提示】该程序版本已过期！");
    QCOMPARE(captions(run.ui).contains(caption), prompted);
    if (prompted) {
        // first() also requires that no other message comes before the upgrade question.
        QCOMPARE(run.ui.messages.first().text, QStringLiteral("需要升级到Corvala的最新版本吗？"));
        QCOMPARE(run.ui.messages.first().buttons, MessageButtons::YesNo);
    }
    QCOMPARE(run.state->run().exitingForUpgrade, upgrading);
    QCOMPARE(run.launches.size(), upgrading ? 1 : 0);
    if (upgrading) {
        // An accepted upgrade ends the handshake with -1, although nothing went wrong with the
        // connection.
        QCOMPARE(run.results.value(QStringLiteral("handshake")), -1);
        const UpgradeLaunch &l = run.launches.first();
        QCOMPARE(l.programFile, run.program.filePath(QStringLiteral("corvala")));
        QCOMPARE(l.copyPath, run.temp.filePath(QStringLiteral("upgrade")));
        // The switch and the program path form a single argument with no space between them, so a
        // path containing spaces stays whole.
        QCOMPARE(l.arguments,
                 QStringList{QStringLiteral("-AutoUpgrade-") + run.program.filePath(QStringLiteral("corvala"))});
        QCOMPARE(run.ui.closedWith, QList<int>{2});
        // -7 is the fallback for a missing key. Getting it back proves that the key is gone, where
        // a fallback of 0 could be mistaken for a stored 0.
        QCOMPARE(run.settings().readInt(settings::kBaseCfg, settings::kKeyBaseId, -7), -7); // removed
        // The start stops before the shop details once the upgrade is accepted.
        QVERIFY(shop.requests(QStringLiteral("/tool/get_base.php")).isEmpty());
        // After an accepted upgrade, saving the personal record is refused.
        QVERIFY(!run.state->savePersonalRecord());
    } else {
        QCOMPARE(run.results.value(QStringLiteral("handshake")), 0);
        QVERIFY(run.ui.closedWith.isEmpty());
        QCOMPARE(int(run.state->catalogue().size()), m_firstCatalogueSize);
        QCOMPARE(run.settings().read(settings::kBaseId), 1);
    }
}

void TestWorkflows::shopDetails_data()
{
    QTest::addColumn<int>("proxyId");
    QTest::addColumn<int>("localBaseId");
    QTest::addColumn<int>("serverBaseId");
    QTest::addColumn<bool>("pageLoaded");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("storedWebUrl");
    QTest::addColumn<QStringList>("diskSizes");
    QTest::addColumn<bool>("buyerEditsOn");
    const QString mainTitle = QStringLiteral("Corvala-> Corvala高清影视（ 更新至【2026-12-14】）");
    const QStringList mainDisks = {QStringLiteral("500G"), QStringLiteral("1000G"), QStringLiteral("2000G"),
                                   QStringLiteral("3000G"), QStringLiteral("4000G")};
    // The settings hold the main shop's details from the first start; a
    // changed server value proves where the details came from.
    QTest::newRow("main shop, same BASE_ID")
        << 800001 << 5 << 5 << false << QStringLiteral("Corvala（ 更新至【2026-12-14】）")
        << QStringLiteral("Corvala高清影视") << mainDisks << true;
    // 5 against 6 loads the page, and the title gains the shop name after the arrow. In the row
    // above, 5 against 5 keeps the stored details and the short title, so the title shows which
    // path was taken.
    QTest::newRow("main shop, newer BASE_ID")
        << 800001 << 5 << 6 << true << mainTitle << QStringLiteral("Corvala高清影视") << mainDisks << true;
    // The revisions are equal, yet the page is loaded: for this shop a matching BASE_ID does not
    // save the request. The seed holds another shop's details, which have to be replaced.
    QTest::newRow("agent, same BASE_ID") << 800002 << 5 << 5 << true
                                         << QStringLiteral("Corvala-> 星河影音（ 更新至【2026-12-14】）")
                                         << QStringLiteral("星河影音")
                                         << QStringList{QStringLiteral("1000G"), QStringLiteral("2000G"),
                                                        QStringLiteral("4000G")}
                                         << true;
    // The shop's name is still stored although the title leaves it out, and the buyer fields are
    // switched off.
    QTest::newRow("agent without title or buyer fields")
        << 800003 << 1 << 1 << true << QStringLiteral("Corvala（ 更新至【2026-12-14】）") << QStringLiteral("南山数码")
        << QStringList{QStringLiteral("500G"), QStringLiteral("1000G")} << false;
}

void TestWorkflows::shopDetails()
{
    QFETCH(int, proxyId);
    QFETCH(int, localBaseId);
    QFETCH(int, serverBaseId);
    QFETCH(bool, pageLoaded);
    QFETCH(QString, title);
    QFETCH(QString, storedWebUrl);
    QFETCH(QStringList, diskSizes);
    QFETCH(bool, buyerEditsOn);
    ShopdRunner shop;
    QVERIFY(startShop(shop));
    QVERIFY(shop.setMeta(QStringLiteral("BASE_ID"), QString::number(serverBaseId)));
    OnlineStart run(shop.baseUrl(), proxyId);
    run.seed(m_seed);
    // Has to follow seed(), whose hdconfig.ini carries BASE_ID 1 and would otherwise decide the
    // comparison.
    QVERIFY(run.settings().write(settings::kBaseId, localBaseId));
    run.start();
    QCOMPARE(run.results.value(QStringLiteral("handshake"), -2), 0);

    const auto pages = shop.requests(QStringLiteral("/tool/get_base.php"));
    QCOMPARE(pages.size(), pageLoaded ? 1 : 0);
    if (pageLoaded) {
        QCOMPARE(pages.first().queryValue(QStringLiteral("id")), QString::number(proxyId));
        // After a load the server's revision is stored, so 5 becomes 6 in the "newer BASE_ID" row.
        QCOMPARE(run.settings().read(settings::kBaseId), serverBaseId);
    } else {
        QCOMPARE(run.settings().read(settings::kBaseId), localBaseId);
    }
    // The title may be set more than once during a start; only the final one counts.
    QCOMPARE(run.ui.titles.last(), title);
    QCOMPARE(run.settings().read(settings::kShopWebUrl), storedWebUrl);
    QCOMPARE(run.state->diskSizeCombo().items(), diskSizes);
    // The last disk size is selected: index 4 of five sizes, index 2 of three.
    QCOMPARE(run.state->diskSizeCombo().currentIndex(), int(diskSizes.size()) - 1);
    QCOMPARE(run.settings().read(settings::kHdTypeCount), int(diskSizes.size()));
    QCOMPARE(run.state->controls().control(ctl::BuyerTel).enabled, buyerEditsOn);
    QCOMPARE(run.state->controls().control(ctl::Remark).enabled, buyerEditsOn);
    if (!buyerEditsOn) {
        QCOMPARE(run.state->data().buyerAddress, QStringLiteral("不需填"));
        QVERIFY(run.state->shop().name.isEmpty());                                      // not shown, cleared
        QCOMPARE(run.settings().read(settings::kShopName), QStringLiteral("南山数码")); // stored as received
    }
}

void TestWorkflows::hiddenFilmListIsNotRefreshed()
{
    ShopdRunner shop;
    QVERIFY(startShop(shop));
    QVERIFY(shop.setShopField(800002, QStringLiteral("show_ypxx"), QStringLiteral("0")));
    // The seed stores revision 1, so 5 would normally trigger a refresh. That leaves show_ypxx as
    // the reason why none happens.
    QVERIFY(shop.setMeta(QStringLiteral("YPXX_ID"), QStringLiteral("5")));
    OnlineStart run(shop.baseUrl(), 800002);
    run.seed(m_seed);
    run.start();
    QCOMPARE(run.results.value(QStringLiteral("handshake"), -2), 0);
    QCOMPARE(run.state->shop().showYpxx, 0);
    // Only show_ypxx was changed, yet the shop flag is 0 too, and the title falls back to its
    // short form.
    QCOMPARE(run.state->shop().showShop, 0);
    QCOMPARE(run.ui.titles.last(), QStringLiteral("Corvala（ 更新至【2026-12-14】）"));
    QVERIFY(shop.requests(QStringLiteral("/tool/hdfilmver.txt")).isEmpty());
    QVERIFY(shop.requests(QStringLiteral("/tool/get_ypxx.htm")).isEmpty());
    QVERIFY(shop.requests(QStringLiteral("/tool/get_star.htm")).isEmpty());
    // The seeded cache is full, but its films are not shown either.
    QVERIFY(run.state->catalogue().empty());
    // The stored revision stays at 1, because the list of revision 5 was never fetched.
    QCOMPARE(run.settings().read(settings::kYpxxId), 1);
    QVERIFY(run.ui.messages.isEmpty());
}

void TestWorkflows::filterFileThreshold_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("stored");
    // The limit is exclusive: 6144 bytes are refused and 6145 accepted. The row with -1 stands for
    // a file the server does not have.
    QTest::newRow("exactly 6144") << 6144 << false;
    QTest::newRow("6145") << 6145 << true;
    QTest::newRow("missing") << -1 << false;
}

void TestWorkflows::filterFileThreshold()
{
    QFETCH(int, size);
    QFETCH(bool, stored);
    ShopdRunner shop;
    QVERIFY(startShop(shop));
    QByteArray file = "IMDB排名前250名|1,2,3,4,5\r\n";
    // The padding goes in after the first line end and so forms a second line. It grows by one
    // byte at a time and stops exactly at the wanted size.
    while (file.size() < size)
        file += "x";
    // For -1 this empties the buffer, which that row does not use; truncate() itself is never
    // given a negative size.
    file.truncate(qMax(size, 0));
    if (size >= 0)
        QVERIFY(shop.overridePath(QStringLiteral("/tool/hdfilter.txt"), file, "text/plain"));
    else
        QVERIFY(shop.setFault(QStringLiteral("/tool/hdfilter.txt"), QStringLiteral("http"), 404));

    OnlineStart run(shop.baseUrl());
    run.seed(m_seed);
    // Called directly and without start(), so the result and the settings come from this one step.
    const int result = downloadFilterDefinitions(*run.ctx);
    QCOMPARE(result, stored ? 1 : 0);
    // An accepted file counts 2, the real line and the padding line. A refused or missing one
    // leaves the 13 from the first start.
    QCOMPARE(run.settings().read(settings::kFilterCount), stored ? 2 : 13);
    // The stored text has no line end, though the line was sent with one.
    if (stored)
        QCOMPARE(run.settings().readLongText(settings::kFilterSet, u"FILTER_01"),
                 QStringLiteral("IMDB排名前250名|1,2,3,4,5"));
    QVERIFY(!QFile::exists(run.docFile(QStringLiteral("hdfilter.tmp"))));
    QVERIFY(run.ui.messages.isEmpty());
}

void TestWorkflows::starRefreshFetchesStaleTexts()
{
    ShopdRunner shop;
    QVERIFY(startShop(shop));
    const int changed = *std::next(m_serverIds.begin(), 42);
    QVERIFY(shop.bumpFilms({changed})); // raises the film's version and STAR_ID
    QVERIFY(shop.clearRequests());
    OnlineStart run(shop.baseUrl());
    run.seed(m_seed);
    // The catalogue as the cache holds it, with the stars of the cache.
    QVERIFY(run.state->loadCatalogue());
    // No handshake runs in this test, so the server's revisions are set by hand: copy them, change
    // the star revision alone and write them back with the program number unchanged.
    VersionIds server = run.state->versions().server;
    server.starId = 2; // as the handshake received it
    run.state->setServerVersions(run.state->versions().serverProgId, server);
    QVERIFY(shop.clearRequests());
    QCOMPARE(refreshStars(*run.ctx), StarRefreshOutcome::Written);

    const auto requests = shop.requests(kStarQuery);
    QCOMPARE(requests.size(), 1);
    // One id without a comma: films whose star text is current are not asked for again.
    QCOMPARE(requests.first().formValue(QStringLiteral("post_ypid")), QString::number(changed));
    QCOMPARE(run.state->catalogue().find(changed)->star.starVersion, 2);
    QCOMPARE(run.settings().read(settings::kStarId), 2);
    const QByteArray file = run.bytes(QStringLiteral("hdstar.dat"));
    QVERIFY(file.startsWith("\xEF\xBB\xBF"));
    QVERIFY(file.contains("\r\n" + QByteArray::number(changed) + "|2|"));
    // The old line has to be replaced and not merely followed by the new one, or the file would
    // hold the film twice.
    QVERIFY(!file.contains("\r\n" + QByteArray::number(changed) + "|1|"));
    QVERIFY(run.ui.messages.isEmpty());
}

void TestWorkflows::smallCatalogueIsDropped()
{
    ShopdRunner::Options options;
    // The size has to be set before the server object is built from the options.
    options.catalogue = 50;
    ShopdRunner shop(options);
    QVERIFY(startShop(shop));
    OnlineStart run(shop.baseUrl());
    run.seed({{QStringLiteral("hdfilm.dat"), QByteArray()}});
    run.start();
    QCOMPARE(run.results.value(QStringLiteral("handshake"), -2), 0);
    // The refresh succeeds and its films are usable, but so small a catalogue leaves no cache file
    // behind.
    QVERIFY(!QFile::exists(run.docFile(QStringLiteral("hdfilmnew.dat"))));
    QCOMPARE(run.settings().read(settings::kYpxxId), 1);
    QCOMPARE(int(run.state->catalogue().size()), 50); // for this run only
    QVERIFY(run.ui.messages.isEmpty());
}

// The outcome depends on the step that fails. Faults in get_id or get_base end the handshake with
// -1 and set offline. Catalogue faults leave the result at 0, mostly with a message and offline
// set. Filter and star faults pass silently.
void TestWorkflows::faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("closing");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("catalogueKept"); // hdfilmnew.dat and YPXX_ID as before
    // Every row starts from a full cache with a newer catalogue and star
    // revision on the server, so the refresh would replace the files.
    QTest::newRow("get_id no answer") << "/tool/get_id.htm"
                                      << "noanswer" << 4000 << QStringList{kOfflineCaption} << true << false << -1
                                      << true;
    QTest::newRow("get_id without marker")
        << "/tool/get_id.htm"
        << "nomarker" << 0 << QStringList{kOfflineCaption} << true << false << -1 << true;
    QTest::newRow("get_base dropped") << "/tool/get_base.php"
                                      << "drop" << 0 << QStringList{kOfflineCaption} << true << false << -1 << true;
    // The only row in which the program closes, and the only one with two messages; their order is
    // checked too.
    QTest::newRow("version list error") << "/tool/hdfilmver.txt"
                                        << "http" << 500
                                        << QStringList{QStringLiteral("【温馨提示】获取影片列表超时！"),
                                                       kOfflineCaption}
                                        << true << true << 0 << true;
    QTest::newRow("request page no answer")
        << "/tool/get_ypxx.htm"
        << "noanswer" << 4000 << QStringList{kFetchCaption} << true << false << 0 << true;
    QTest::newRow("answer truncated") << "/tool/ypxx_query.php"
                                      << "truncate" << 0 << QStringList{kFetchCaption} << true << false << 0 << true;
    QTest::newRow("answer without marker")
        << "/tool/ypxx_query.php"
        << "nomarker" << 0 << QStringList{kFetchCaption} << true << false << 0 << true;
    QTest::newRow("answer slow") << "/tool/ypxx_query.php"
                                 << "noanswer" << 8000 << QStringList{kFetchCaption} << true << false << 0 << true;
    // The page arrives but offers no form to send, so the refresh ends quietly: no message, not
    // offline, old cache kept.
    QTest::newRow("request page without form") << "/tool/get_ypxx.htm"
                                               << "noform" << 0 << QStringList{} << false << false << 0 << true;
    // From this row on the catalogue refresh itself succeeds, so the cache is not expected to
    // match the seed.
    QTest::newRow("filter list missing") << "/tool/hdfilter.txt"
                                         << "http" << 404 << QStringList{} << false << false << 0 << false;
    QTest::newRow("star page no answer") << "/tool/get_star.htm"
                                         << "noanswer" << 4000 << QStringList{} << false << false << 0 << false;
    QTest::newRow("star answer dropped") << "/tool/star_query.php"
                                         << "drop" << 0 << QStringList{} << false << false << 0 << false;
}

void TestWorkflows::faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(int, value);
    QFETCH(QStringList, messages);
    QFETCH(bool, offline);
    QFETCH(bool, closing);
    QFETCH(int, result);
    QFETCH(bool, catalogueKept);
    ShopdRunner shop;
    QVERIFY(startShop(shop));
    // The seed stores BASE_ID 1. A different value makes the start ask for get_base.php, without
    // which the fault on that page would never strike.
    QVERIFY(shop.setMeta(QStringLiteral("BASE_ID"), QStringLiteral("2")));
    const int changed = *std::next(m_serverIds.begin(), 7);
    QVERIFY(shop.bumpFilms({changed}));
    // This kind is built here as a page that has its table with STATE READY but no form. All other
    // kinds are passed to setFault().
    if (kind == QLatin1String("noform")) {
        QVERIFY(shop.overridePath(path,
                                  "<html><head><meta charset=\"utf-8\"></head><body><table id=\"get_ypxx\">"
                                  "<tr><td>STATE</td><td>READY</td></tr></table></body></html>",
                                  "text/html; charset=utf-8"));
    } else {
        QVERIFY(shop.setFault(path, kind, value));
    }
    OnlineStart run(shop.baseUrl());
    run.seed(m_seed);
    // The star cache stays usable but out of date, so the star worker runs.
    QVERIFY(run.settings().write(settings::kStarId, 0));
    run.start();

    QCOMPARE(captions(run.ui), messages);
    QCOMPARE(run.state->run().offline, offline);
    QCOMPARE(run.ui.closedWith.isEmpty(), !closing);
    QCOMPARE(run.state->run().exitFlag, closing);
    QCOMPARE(run.results.value(QStringLiteral("handshake"), -2), result);
    // No cache file is lost or cut, whatever failed.
    if (catalogueKept) {
        QCOMPARE(run.bytes(QStringLiteral("hdfilmnew.dat")), m_seed.value(QStringLiteral("hdfilmnew.dat")));
        QCOMPARE(run.settings().read(settings::kYpxxId), 1);
    }
    QVERIFY(run.bytes(QStringLiteral("hdstar.dat")).size() >= 102400);
    // "star" matches both star pages. A get_id fault belongs here too, because the start breaks
    // off before the star step. In these rows the star file stays byte for byte, and revision 0
    // remains stored.
    if (path.contains(QLatin1String("star")) || path.contains(QLatin1String("get_id"))) {
        QCOMPARE(run.bytes(QStringLiteral("hdstar.dat")), m_seed.value(QStringLiteral("hdstar.dat")));
        QCOMPARE(run.settings().read(settings::kStarId), 0);
    }
    QCOMPARE(run.settings().read(settings::kFilterCount), 13);
    // The films of the cache are there whatever happened.
    QVERIFY(int(run.state->catalogue().size()) >= m_firstCatalogueSize);
    // So is the star text of every film with a line in the star cache, also
    // of the film a refresh dropped and fetched again or a failed refresh
    // brought back.
    const std::set<int> withStars = idsWithStarText(run.bytes(QStringLiteral("hdstar.dat")));
    // Makes sure that the changed film is among those checked below; otherwise the loop could pass
    // without looking at it.
    QVERIFY(withStars.count(changed));
    // A star line whose film is not in the catalogue is skipped, as it has no record to carry the
    // text.
    for (int id : withStars)
        if (const FilmRecord *film = run.state->catalogue().find(id))
            QVERIFY2(!film->star.starText.isEmpty(), qPrintable(QString::number(id)));
    for (const QString &name : QDir(run.docs.path()).entryList(QDir::Files))
        QVERIFY2(!name.endsWith(QLatin1String(".tmp")), qPrintable(name));
}

void TestWorkflows::overlappingExchangesOnThreads()
{
    // A star refresh and a catalogue fetch, each on its own thread with its own
    // page exchange, both slowed down so that they overlap: both succeed.
    ShopdRunner shop;
    QVERIFY(startShop(shop));
    QVERIFY(shop.setFault(QStringLiteral("/tool/star_query.php"), QStringLiteral("delay"), 600));
    QVERIFY(shop.setFault(QStringLiteral("/tool/ypxx_query.php"), QStringLiteral("delay"), 600));
    OnlineStart run(shop.baseUrl(), 800001, false);
    run.seed(m_seed);
    QVERIFY(run.settings().write(settings::kStarId, 0));
    // With no star file and revision 0 the star refresh has work to do. The file has to go before
    // loadCatalogue(), which would otherwise load its texts into the films.
    QFile::remove(run.docFile(QStringLiteral("hdstar.dat")));
    run.state->setStarStepDone(true); // this test starts the star refresh itself
    QVERIFY(run.state->loadCatalogue());
    // The highest id is taken out so that the fetch has a film to bring in. This is done before
    // either worker starts.
    const int missing = *m_serverIds.rbegin();
    run.state->editCatalogue().erase(missing);

    // The workers write to these through references, so they are read only after joinAll(). The
    // starting values of the next two differ from the expected ones, so a job that never ran
    // cannot pass.
    std::map<int, FilmRecord> films;
    bool fetched = false;
    StarRefreshOutcome stars = StarRefreshOutcome::Cancelled;
    run.host->start(QStringLiteral("films"), [&] {
        // Created inside the job, not captured from the test, so the exchange is used by this
        // thread alone.
        auto ex = run.ctx->newPageExchange();
        fetched = fetchFilms(*run.ctx, *ex, QString::number(missing), films);
        return 0;
    });
    run.host->start(QStringLiteral("star refresh"), [&] {
        stars = refreshStars(*run.ctx);
        return 0;
    });
    // Keeps the event loop running while it waits, for up to 60 seconds, until both jobs have
    // reported a result.
    QTRY_COMPARE_WITH_TIMEOUT(run.results.size(), 2, 60000);
    QVERIFY(run.host->joinAll());
    QVERIFY(fetched);
    QCOMPARE(stars, StarRefreshOutcome::Written);
    QCOMPARE(films.size(), std::size_t(1));
    // The test itself never puts the film back; it has to be in the catalogue again as well as in
    // films.
    QVERIFY(run.state->catalogue().contains(missing));
    QVERIFY(run.ui.messages.isEmpty());
    const auto starQuery = shop.requests(kStarQuery);
    const auto filmQuery = shop.requests(kCatalogueQuery);
    // One request each: neither exchange had to repeat its query because of the other.
    QCOMPARE(starQuery.size(), 1);
    QCOMPARE(filmQuery.size(), 1);
}

// Repeats the first start with real threads and compares it with the recorded one, so any
// difference comes from timing.
void TestWorkflows::threadedStartReachesTheSameState()
{
    ShopdRunner shop;
    QVERIFY(startShop(shop));
    OnlineStart run(shop.baseUrl(), 800001, false);
    run.seed({{QStringLiteral("hdfilm.dat"), QByteArray()}});
    run.start();
    // Both results are needed. The star worker runs after the handshake, so waiting for the
    // handshake alone could read hdstar.dat before it is written.
    QTRY_VERIFY_WITH_TIMEOUT(
        run.results.contains(QStringLiteral("handshake")) && run.results.contains(QStringLiteral("stars")), 120000);
    QCOMPARE(run.results.value(QStringLiteral("handshake")), 0);
    QCOMPARE(run.results.value(QStringLiteral("stars")), 0);
    QCOMPARE(int(run.state->catalogue().size()), m_firstCatalogueSize);
    QCOMPARE(run.bytes(QStringLiteral("hdfilmnew.dat")), m_seed.value(QStringLiteral("hdfilmnew.dat")));
    // Equal bytes show that the order of the star lines does not depend on thread timing either.
    QCOMPARE(run.bytes(QStringLiteral("hdstar.dat")), m_seed.value(QStringLiteral("hdstar.dat")));
    QCOMPARE(run.state->controls().windowTitle(), m_firstTitle);
    QVERIFY(run.ui.messages.isEmpty());
}

// The .moc include at the end is required because a class with Q_OBJECT is defined in a .cpp file;
// without it the generated meta-object code would be missing at link time.
CORVALA_TEST_CLASS(TestWorkflows)

#include "test_workflows.moc"
