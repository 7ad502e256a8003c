// Keyword search by the pinyin of Chinese titles, driven through MainState
// as the keyword edit drives it: over a small catalogue of tricky titles,
// and over the demo shop's catalogue after a real start.

#include "support/state_fixture.h"
#include "support/test_runner.h"
#include "support/workflow_fixture.h"

#include "core/selection/film_filter.h"

#include <QtTest>

using namespace corvala;
using namespace corvala::testing;
using corvala::testing::ShopdRunner;

namespace {

// The expected lists in the data functions refer to these ids, so a changed title or number
// changes what those rows must expect. Film 15 holds "DMKJ" in its English title, the same letters
// as the initials of film 1, so a text match and a pinyin match can be told apart.
QList<FilmRecord> trickyTitles()
{
    return {makeFilm({.id = 1, .chineseName = "盗梦空间", .englishName = "Inception"}),
            makeFilm({.id = 2, .chineseName = "【推荐】重庆森林"}),
            makeFilm({.id = 3, .chineseName = "重返20岁"}),
            makeFilm({.id = 4, .chineseName = "长江七号"}),
            makeFilm({.id = 5, .chineseName = "长大成人"}),
            makeFilm({.id = 6, .chineseName = "X战警：天启"}),
            makeFilm({.id = 7, .chineseName = "007：大破天幕杀机"}),
            makeFilm({.id = 8, .chineseName = "绿皮书"}),
            makeFilm({.id = 9, .chineseName = "女王"}),
            makeFilm({.id = 10, .chineseName = "阿甘正传"}),
            makeFilm({.id = 11, .chineseName = "千と千尋"}),
            makeFilm({.id = 12, .chineseName = "黑客帝国3：矩阵革命"}),
            makeFilm({.id = 13, .chineseName = "哈利·波特与魔法石"}),
            makeFilm({.id = 14, .chineseName = "霸王别姬", .englishName = "Farewell My Concubine"}),
            makeFilm({.id = 15, .chineseName = "纪录片合集", .englishName = "DMKJ Collection"})};
}

// Leaves the state with the filter at index 0 applied. The catalogue is filled before
// applyFilter() builds the rows, and messages shown up to then are taken away, so a test starts
// with none.
void prepare(StateFixture &fx, const QList<FilmRecord> &films)
{
    fx.make();
    fx.start();
    MainState &s = *fx.state;
    for (const FilmRecord &f : films)
        s.editCatalogue().insert(f);
    s.filterCombo().setItems(fixedFilterEntries());
    s.filterCombo().setCurrentIndex(0);
    applyFilter(s);
    fx.ui.takeMessages();
}

// Compares by containment, so "盗梦空间" is also found in a title with a bracketed prefix. Each shown
// id must be in the catalogue, as the result of find() is used at once.
bool showsTitle(const MainState &s, const QString &title)
{
    for (int id : shownFilmIds(s))
        if (s.catalogue().find(id)->chineseName().contains(title))
            return true;
    return false;
}

} // namespace

class TestPinyinSearch : public QObject {
    Q_OBJECT

private slots:
    void keywordFindsTitles_data();
    void keywordFindsTitles();
    void staysInsideBrowsedOrder_data();
    void staysInsideBrowsedOrder();
    void demoShopFindsInceptionByInitials();
};

void TestPinyinSearch::keywordFindsTitles_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<int>>("found");
    // Initials, syllables and their mixes.
    QTest::newRow("initials") << "dmkj" << QList<int>{1, 15}; // 15 by its English title
    QTest::newRow("initials in capitals") << "DMKJ" << QList<int>{1, 15};
    QTest::newRow("syllable then initials") << "daomkj" << QList<int>{1};
    QTest::newRow("full pinyin") << "daomengkongjian" << QList<int>{1};
    QTest::newRow("part of a title") << "dmk" << QList<int>{1, 15};
    QTest::newRow("run in the middle") << "mkj" << QList<int>{1, 15};
    QTest::newRow("run in the middle, syllables") << "qingsenlin" << QList<int>{2};
    // Polyphonic characters by each reading.
    QTest::newRow("重 as chong") << "cqsl" << QList<int>{2};
    QTest::newRow("重 as zhong") << "zqsl" << QList<int>{2};
    QTest::newRow("重返 as chongfan") << "chongfan" << QList<int>{3};
    QTest::newRow("重返 as zhongfan") << "zhongfan" << QList<int>{3};
    QTest::newRow("长 as chang") << "changjiang" << QList<int>{4};
    QTest::newRow("长 as zhang") << "zjqh" << QList<int>{4};
    QTest::newRow("长大 as zhangda") << "zhangdacr" << QList<int>{5};
    QTest::newRow("长大 as changda") << "cdcr" << QList<int>{5};
    QTest::newRow("传 as zhuan") << "agzz" << QList<int>{10};
    QTest::newRow("传 as chuan") << "agzc" << QList<int>{10};
    // The bracketed prefix, Latin letters, digits and punctuation.
    QTest::newRow("prefix passed over") << "tjcqsl" << QList<int>{2};
    QTest::newRow("prefix alone") << "tuijian" << QList<int>{2};
    QTest::newRow("Latin letter in the title") << "xzjtq" << QList<int>{6};
    QTest::newRow("across a colon") << "zjtq" << QList<int>{6};
    QTest::newRow("after digits") << "dptmsj" << QList<int>{7};
    // "hei ke di guo", then "3：" is passed over, then "ju zhen ge ming": together the initials h k
    // d g j z g m.
    QTest::newRow("across a digit and a colon") << "hkdgjzgm" << QList<int>{12};
    QTest::newRow("digits inside the title") << "chongfansui" << QList<int>{3};
    QTest::newRow("across a middle dot") << "hlbt" << QList<int>{13};
    // ü typed as v or u.
    QTest::newRow("绿 as lv") << "lvpishu" << QList<int>{8};
    QTest::newRow("绿 as lu") << "lupishu" << QList<int>{8};
    QTest::newRow("女 as nv") << "nvwang" << QList<int>{9};
    QTest::newRow("女 as nu") << "nuwang" << QList<int>{9};
    // Text matches stay.
    QTest::newRow("English title only") << "concubine" << QList<int>{14};
    // Film 2 is absent although 林 is read "lin": a pinyin match starts at the beginning of a
    // syllable, while the English titles of films 1 and 14 hold "in" as plain text.
    QTest::newRow("English title and pinyin") << "in" << QList<int>{1, 14};
    // Keywords that must not match.
    QTest::newRow("beyond the title's end") << "dmkjx" << QList<int>{};
    QTest::newRow("a character skipped") << "dkj" << QList<int>{};
    QTest::newRow("wrong order") << "kjdm" << QList<int>{};
    // In 霸王别姬 "wangb" fits 王 and the initial of 别, but the "a" left over neither continues "bie"
    // nor begins 姬, "ji".
    QTest::newRow("across the end of a syllable") << "wangba" << QList<int>{};
    // 千と千尋 would give q, q, x if と were skipped the way a colon is.
    QTest::newRow("kana is not passed over") << "qqx" << QList<int>{};
    QTest::newRow("no such letters") << "xyzzy" << QList<int>{};
    // The space keeps the keyword out of the pinyin match, and as plain text "dm kj" is not in
    // "DMKJ Collection" either.
    QTest::newRow("space: not pinyin") << "dm kj" << QList<int>{};
    QTest::newRow("ü itself: not pinyin") << QStringLiteral("nüwang") << QList<int>{};
}

void TestPinyinSearch::keywordFindsTitles()
{
    QFETCH(QString, keyword);
    QFETCH(QList<int>, found);
    StateFixture fx(false);
    prepare(fx, trickyTitles());
    MainState &s = *fx.state;
    // The keyword reaches the controller through this callback, so it must be set before
    // onEnter(). It holds `keyword` by reference, which lives until the test function returns.
    fx.ui.onSaveDialogData = [&](DialogData &d) { d.keyword = keyword; };

    fx.controller->onEnter(ctl::KeywordEdit);

    QCOMPARE(shownFilmIds(s), found);
    QCOMPARE(s.filterCombo().currentIndex(), kFilterKeywordSearch);
    // Also holds for the data rows that expect nothing: no rows and no highlighted rows.
    QCOMPARE(int(s.filmList().GetSelectedItems().size()), s.filmList().GetItemCount());
}

void TestPinyinSearch::staysInsideBrowsedOrder_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("title outside the order") << "dmkj" << QList<int>{};
    QTest::newRow("title inside the order") << "cqsl" << QList<int>{2};
    QTest::newRow("both films of the order") << "zhong" << QList<int>{2, 3};
}

void TestPinyinSearch::staysInsideBrowsedOrder()
{
    QFETCH(QString, keyword);
    QFETCH(QList<int>, shown);
    StateFixture fx(false);
    prepare(fx, trickyTitles());
    MainState &s = *fx.state;
    browseOrderOf(s, {2, 3});
    // Without this check, a browse that failed to narrow the list would look like a fault of the
    // search.
    QCOMPARE(shownFilmIds(s), (QList<int>{2, 3}));

    fx.ui.onSaveDialogData = [&](DialogData &d) { d.keyword = keyword; };
    fx.controller->onEnter(ctl::KeywordEdit);

    QCOMPARE(shownFilmIds(s), shown);
}

void TestPinyinSearch::demoShopFindsInceptionByInitials()
{
    // Declared before the OnlineStart, so the shop is destroyed after the state that talks to it.
    // Its base URL is read once start() has succeeded.
    ShopdRunner shop;
    QString error;
    QVERIFY2(shop.start(&error), qPrintable(error));
    OnlineStart run(shop.baseUrl());
    run.startFromEmptyCatalogue();
    MainState &s = *run.state;
    QVERIFY(s.catalogue().size() >= 3000);
    // -2 is what value() gives when no handshake result was recorded, so a missing result fails
    // here like a nonzero one.
    QCOMPARE(run.results.value(QStringLiteral("handshake"), -2), 0);

    // Nowhere in the demo shop's texts is "dmkj" written.
    for (const auto &[id, film] : s.catalogue())
        QVERIFY(!film.chineseName().contains(QLatin1String("dmkj"), Qt::CaseInsensitive) &&
                !film.star.starText.contains(QLatin1String("dmkj"), Qt::CaseInsensitive));

    run.ui.onSaveDialogData = [&](DialogData &d) { d.keyword = QStringLiteral("dmkj"); };
    run.controller->onEnter(ctl::KeywordEdit);

    QVERIFY(s.filmList().GetItemCount() >= 1);
    // The shop lists it as "【推荐】盗梦空间"; only a handful of titles share
    // those initials.
    QVERIFY(showsTitle(s, QStringLiteral("盗梦空间")));
    // With at least 3000 films, a search that fell back to the whole list would pass the two
    // checks above; the upper bound is what catches it.
    QVERIFY(s.filmList().GetItemCount() <= 10);
}

CORVALA_TEST_CLASS(TestPinyinSearch)
CORVALA_TEST_MAIN(TestPinyinSearch)
#include "test_pinyin_search.moc"
