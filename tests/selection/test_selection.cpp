// Which films the film list shows, and the accounting of ticked films
// against the chosen disks, driven through MainState and a recording UiPort.

#include "support/state_access.h"
#include "support/state_fixture.h"
#include "support/test_runner.h"

#include "core/listviews/film_looks.h"
#include "core/mainwindow/status_tips.h"
#include "core/member/capacity.h"
#include "core/selection/film_filter.h"
#include "core/selection/search_options.h"
#include "core/selection/tick_rule.h"

#include <QtTest>

#include <QRandomGenerator>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

using namespace corvala;
using namespace corvala::testing;

namespace {

// Every row of a list as one text line (row data, tip, and each cell's text,
// image, kind, flags, font and colours), plus the highlighted rows, so that
// two lists compare in one QCOMPARE with a readable difference.
QStringList listDump(const CListCtrlData &list)
{
    auto rgb = [](const Rgb &c) { return QStringLiteral("%1.%2.%3").arg(int(c.r)).arg(int(c.g)).arg(int(c.b)); };
    QStringList out;
    for (int r = 0; r < list.GetItemCount(); ++r) {
        const ListRow *row = list.GetRow(r);
        QString line = QStringLiteral("%1|%2").arg(row->data).arg(row->tip);
        for (int column = 0; column < list.GetColumnCount(); ++column) {
            const ListCell &c = *list.GetCell(r, column);
            line += QStringLiteral("|%1/%2/%3/%4/%5/%6/%7")
                        .arg(c.text)
                        .arg(c.image)
                        .arg(int(c.kind))
                        .arg(c.flags)
                        .arg(c.font)
                        .arg(rgb(c.background), rgb(c.textColour));
        }
        out << line;
    }
    // The highlight goes into one closing line, written even when nothing is highlighted. An empty
    // list therefore dumps to exactly one line, which is why
    // rebuildOverExistingRowsMatchesFreshList() asks for more than one before it trusts the
    // comparison.
    QStringList selected;
    for (int r : list.GetSelectedItems())
        selected << QString::number(r);
    out << QStringLiteral("selected: ") + selected.join(u',');
    return out;
}

// An online-built state (no handshake starts in tests) with the film list
// set up and the catalogue filled directly.
void prepare(StateFixture &fx, const QList<FilmRecord> &films)
{
    // No filter is applied here, so a test starts with the start-up progress timer still running;
    // firstFilterEndsStartUp() depends on that. A test that needs rows calls rebuildFilmList() or
    // applyFilter() itself.
    fx.make();
    fx.start();
    MainState &s = *fx.state;
    for (const FilmRecord &f : films)
        s.editCatalogue().insert(f);
    s.filterCombo().setItems(fixedFilterEntries());
    s.filterCombo().setCurrentIndex(0);
    s.diskSizeCombo().setItems({QStringLiteral("1000G"), QStringLiteral("2000G")});
    s.diskSizeCombo().setCurrentIndex(0);
    s.diskCountCombo().setCurrentIndex(1); // "2"
    fx.ui.takeMessages();
}

} // namespace

// Runs from the capacity arithmetic up to whole commands: some tests call the capacity functions
// directly, the filter and tick tests go through a StateFixture built anew for the data row, and a
// few use StatusTips or SearchOptionChoice alone. A tick, total or filter is thus not carried from
// one row to the next.
class TestSelection : public QObject {
    Q_OBJECT

private slots:
    void gigabyteTexts_data();
    void gigabyteTexts();
    void totalReadBackGivenWithText_data();
    void totalReadBackGivenWithText();
    void totalReadBackIsTheTextsValue();
    void readBackIgnoresEveryG_data();
    void readBackIgnoresEveryG();
    void capacityFromDiskChoice_data();
    void capacityFromDiskChoice();
    void gauge_data();
    void gauge();

    void filterRules_data();
    void filterRules();
    void keywordSearch_data();
    void keywordSearch();
    void keywordSearchStaysInsideBrowsedOrder_data();
    void keywordSearchStaysInsideBrowsedOrder();
    void rebuildSortsNewestFirstAndKeepsTotal();
    void rebuildOverExistingRowsMatchesFreshList_data();
    void rebuildOverExistingRowsMatchesFreshList();
    void rebuildOrdersUpdateDatesAsText_data();
    void rebuildOrdersUpdateDatesAsText();
    void firstFilterEndsStartUp();

    void tickWarnsWithComputedExcess_data();
    void tickWarnsWithComputedExcess();
    void commandTickOfTickedRowKeepsTotal();
    void untickingUncountedRowKeepsTotal();
    void totalTextSignalsEachChange();
    void tickReadsBackTotalSetElsewhere_data();
    void tickReadsBackTotalSetElsewhere();
    void selectAllShowsOneMessageAtMost();
    void selectNoneLeavesUntickedRowsAlone();
    void selectAllOrNoneMatchesTickingRowByRow_data();
    void selectAllOrNoneMatchesTickingRowByRow();

    void searchOptionSet_data();
    void searchOptionSet();
    void searchOptionGroups();

    void tipsRotateAndReset();
    void agentBuildTipCounts();
};

void TestSelection::gigabyteTexts_data()
{
    // The same value is written with two decimals for the total and with none for the capacity, so
    // one row can round differently in the two: 2.675 goes down to 2.67 but up to 3.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("capacity");
    // Halves round to even on the exact binary value, as printf does: 2.675
    // is stored a little below the half, 0.125 exactly on it.
    QTest::newRow("zero") << 0.0 << "0.00G"
                          << "0G";
    QTest::newRow("exact half to even") << 0.125 << "0.12G"
                                        << "0G";
    QTest::newRow("exact half up to even") << 0.375 << "0.38G"
                                           << "0G";
    QTest::newRow("below the half") << 2.675 << "2.67G"
                                    << "3G";
    QTest::newRow("units half to even") << 2.5 << "2.50G"
                                        << "2G";
    QTest::newRow("units half up") << 1.5 << "1.50G"
                                   << "2G";
    // The sign is kept even when the digits left are zeros, so a total can read "-0.00G";
    // totalReadBackGivenWithText() covers reading that back.
    QTest::newRow("negative rounds to minus zero") << -0.001 << "-0.00G"
                                                   << "-0G";
    QTest::newRow("negative") << -12.345 << "-12.35G"
                              << "-12G";
    QTest::newRow("large") << 1e20 << "100000000000000000000.00G"
                           << "100000000000000000000G";
    // 1e70 needs 71 digits before the point, and the digits are those of the stored binary value,
    // not a 1 followed by zeros.
    QTest::newRow("longer than a short buffer")
        << 1e70 << "10000000000000000725314363815292351261583744096465219555182101554790400.00G"
        << "10000000000000000725314363815292351261583744096465219555182101554790400G";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "infG"
                              << "infG";
}

void TestSelection::gigabyteTexts()
{
    QFETCH(double, value);
    QFETCH(QString, total);
    QFETCH(QString, capacity);
    QCOMPARE(capacity::formatTotal(value), total);
    QCOMPARE(capacity::formatCapacity(value), capacity);
}

// Every G is dropped wherever it stands, and the number at the start of the remaining text is
// read: "12G3.5" becomes "123.5", and "465G 移动硬盘" stops at the space after 465. Text without a
// number gives 0 rather than an error.
void TestSelection::readBackIgnoresEveryG_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("total") << "1859.95G" << 1859.95;
    QTest::newRow("negative") << "-0.05G" << -0.05;
    QTest::newRow("G inside") << "12G3.5" << 123.5;
    QTest::newRow("G first") << "G-1.5GG" << -1.5;
    QTest::newRow("leading space") << " 7.25G" << 7.25;
    QTest::newRow("trailing words") << "465G 移动硬盘" << 465.0;
    QTest::newRow("no number") << "abcG" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("longer than a short buffer") << QString(QString(80, u'0') + QStringLiteral("42.5G")) << 42.5;
}

void TestSelection::readBackIgnoresEveryG()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(capacity::readBackGb(text), value);
}

void TestSelection::capacityFromDiskChoice_data()
{
    QTest::addColumn<QString>("countText");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<QString>("capacity");
    // The rows fit count × size × 0.93, rounded to whole gigabytes: 2 × 1000 × 0.93 = 1860.
    QTest::newRow("2 x 1000") << "2"
                              << "1000G"
                              << "1860G";
    QTest::newRow("1 x 500 rounds") << "1"
                                    << "500G 移动硬盘"
                                    << "465G";
    // The unit after the number has no effect: "2T" counts as 2, so 3 × 2 × 0.93 = 5.58 and the
    // text is "6G".
    QTest::newRow("3 x 2T") << "3"
                            << "2T"
                            << "6G";
    QTest::newRow("no leading number") << "1"
                                       << "大硬盘"
                                       << "0G";
    // This size times 0.93 comes to 2.5, a tie that goes to the even 2.
    QTest::newRow("half rounds to even") << "1"
                                         << "2.6881720430107525"
                                         << "2G";
}

void TestSelection::capacityFromDiskChoice()
{
    QFETCH(QString, countText);
    QFETCH(QString, sizeText);
    QFETCH(QString, capacity);
    StateFixture fx(false);
    prepare(fx, {});
    MainState &s = *fx.state;
    s.diskCountCombo().setItems({QStringLiteral("x"), countText});
    s.diskCountCombo().setCurrentIndex(1);
    s.diskSizeCombo().setItems({sizeText});
    s.diskSizeCombo().setCurrentIndex(0);
    s.recomputeCapacity();
    QCOMPARE(s.selectionView().capacityText, capacity);
    QCOMPARE(s.draft().diskCountChoice, 1);
    QCOMPARE(s.draft().diskSizeChoice, 0);
    QCOMPARE(s.controls().gauge(ctl::CapacityBand).caption, capacity);
    QCOMPARE(s.controls().gauge(ctl::CapacityGauge).caption, s.selectionView().totalText);
}

void TestSelection::gauge_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("capacity");
    QTest::addColumn<double>("remainder");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    // The rows follow remainder = 1 − 0.8 × |total| / capacity, held between 0.01 and 0.99: an
    // empty selection would give 1 and shows 0.99, while 930 of 1860 gives 1 − 0.4 = 0.6. Green
    // grows with the fill, 180 × 0.5 = 90 here, until the end colour turns red.
    QTest::newRow("empty") << "0.0G"
                           << "1860G" << 0.99 << 0 << 0;
    QTest::newRow("half") << "930.00G"
                          << "1860G" << 0.6 << 0 << 90;
    QTest::newRow("0.05 left") << "1859.95G"
                               << "1860G" << 1 - 1859.95 / 1860 * 0.8 << 255 << 0;
    // 1860 - 1859.90 is a hair below 0.1 in binary: still red.
    QTest::newRow("0.10 left") << "1859.90G"
                               << "1860G" << 1 - 1859.9 / 1860 * 0.8 << 255 << 0;
    // 1859.8 / 1860 × 180 is about 179.98, and the fraction is cut off, giving 179 rather than
    // 180.
    QTest::newRow("0.20 left is green") << "1859.80G"
                                        << "1860G" << 1 - 1859.8 / 1860 * 0.8 << 0 << 179;
    // 1 − 0.8 × 3000 / 1860 would be about −0.29, so the lower bound of 0.01 applies.
    QTest::newRow("overflow") << "3000.00G"
                              << "1860G" << 0.01 << 255 << 0;
    QTest::newRow("negative total read as absolute") << "-930.00G"
                                                     << "1860G" << 0.6 << 0 << 90;
    // With both at zero the fill counts as empty (0.99), yet the colour is red, since less than
    // 0.1 is left.
    QTest::newRow("nothing to compare") << "0.0G"
                                        << "0G" << 0.99 << 255 << 0;
    // A capacity text without a number counts as 0. Dividing by it must not let an infinity into
    // the remainder, which stays at the 0.01 bound.
    QTest::newRow("no capacity") << "5.00G"
                                 << "" << 0.01 << 255 << 0;
}

void TestSelection::gauge()
{
    QFETCH(QString, total);
    QFETCH(QString, capacity);
    QFETCH(double, remainder);
    QFETCH(int, red);
    QFETCH(int, green);
    StateFixture fx(false);
    prepare(fx, {});
    MainState &s = *fx.state;
    s.setTotalText(total);
    // The capacity text is written straight into the view, past recomputeCapacity(), so that a row
    // can use whatever text it needs, even an empty one. The plain assignment does not touch the
    // gauge, hence the explicit call that follows.
    testing::arrange(s).selectionView.capacityText = capacity;
    s.updateCapacityGauge();
    const GaugeState g = s.controls().gauge(ctl::CapacityGauge);
    QVERIFY2(qAbs(g.remainder - remainder) < 1e-9, qPrintable(QString::number(g.remainder)));
    QCOMPARE(g.end, Rgb(red, green, 0));
    QCOMPARE(g.caption, total);
}

// Films 1..6: 2 and 3 watched, 3 and 4 ticked; the Oscar filter holds 1, 2
// and 5; the search-options set 5 and 6.
void TestSelection::filterRules_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("showWatched");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<bool>("highlighted");
    QTest::newRow("all") << 0 << 1 << QList<int>{1, 2, 3, 4, 5, 6} << false;
    QTest::newRow("all without watched") << 0 << 0 << QList<int>{1, 4, 5, 6} << false;
    // Film 3 is both watched and ticked and still appears: hiding watched films does not apply to
    // the ticked filter, nor to the watched filter in the next row.
    QTest::newRow("ticked, watched hidden") << 1 << 0 << QList<int>{3, 4} << false;
    QTest::newRow("watched, watched hidden") << 2 << 0 << QList<int>{2, 3} << false;
    // From index 3 on, the filter's rows are highlighted, which is what the select-all button
    // works on. The test sets no keyword, so nothing is narrowed and the unwatched films remain.
    QTest::newRow("keyword entry") << 3 << 0 << QList<int>{1, 4, 5, 6} << true;
    QTest::newRow("search options") << 4 << 1 << QList<int>{5, 6} << true;
    QTest::newRow("server filter") << 5 << 1 << QList<int>{1, 2, 5} << true;
    QTest::newRow("server filter without watched") << 5 << 0 << QList<int>{1, 5} << true;
    // The test stores ids for one server filter, the one at index 5. An entry without ids falls
    // back to the whole catalogue instead of an empty list, but keeps the highlight.
    QTest::newRow("filter never downloaded") << 6 << 1 << QList<int>{1, 2, 3, 4, 5, 6} << true;
    // −1 is a combo with nothing chosen. It is treated like index 0, and the status part is not
    // compared because there is no entry text at that index.
    QTest::newRow("no entry") << -1 << 0 << QList<int>{1, 4, 5, 6} << false;
}

void TestSelection::filterRules()
{
    QFETCH(int, index);
    QFETCH(int, showWatched);
    QFETCH(QList<int>, shown);
    QFETCH(bool, highlighted);
    QList<FilmRecord> films;
    for (int id = 1; id <= 6; ++id)
        films << makeFilm({.id = id});
    StateFixture fx(false);
    prepare(fx, films);
    MainState &s = *fx.state;
    s.editCatalogue().find(2)->watched = 1;
    s.editCatalogue().find(3)->watched = 1;
    s.editCatalogue().find(3)->selected = 1;
    s.editCatalogue().find(4)->selected = 1;
    testing::arrange(s).serverFilters[QStringLiteral("奥斯卡最佳影片")] =
        FilterDef{QStringLiteral("奥斯卡最佳影片"), {1, 2, 5}};
    testing::arrange(s).searchOptionSet = {5, 6};
    testing::arrange(s).data.showWatched = showWatched;
    s.filterCombo().setCurrentIndex(index);

    applyFilter(s);

    QCOMPARE(shownFilmIds(s), shown);
    const int rows = s.filmList().GetItemCount();
    // GetSelectedItems() counts highlighted rows, not ticked ones. Films 3 and 4 are ticked for
    // every data row, and yet the count must be 0 where no highlight is expected.
    QCOMPARE(int(s.filmList().GetSelectedItems().size()), highlighted ? rows : 0);
    if (index >= 0)
        QCOMPARE(s.status().part(StatusTips::kFilterPart), fixedFilterEntries().at(index));
    QVERIFY(s.controls().control(ctl::LoginButton).enabled);
}

void TestSelection::keywordSearch_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<int>>("found");
    QTest::newRow("format ignores case") << "dts-hdma" << QList<int>{2};
    QTest::newRow("star text") << "莫里斯" << QList<int>{3};
    QTest::newRow("category") << "动画" << QList<int>{4};
    QTest::newRow("english title, any case") << "SILENCE" << QList<int>{1};
    // The typed apostrophe is turned into a backquote for the comparison, since film 5's title is
    // stored with one. The typed text itself is not altered, which the last check of
    // keywordSearch() verifies.
    QTest::newRow("apostrophe searched as backquote") << "Schindler's" << QList<int>{5};
    QTest::newRow("leading question mark and space") << "? 阿甘" << QList<int>{6};
    // Once the leading question marks are gone the keyword is empty, and an empty keyword matches
    // every film.
    QTest::newRow("only question marks match everything") << "???" << QList<int>{1, 2, 3, 4, 5, 6};
    // The keyword is searched as one string: film 6 holds 阿甘 and film 1 holds "Silence", but no
    // film holds the two with a space between.
    QTest::newRow("no word splitting") << "阿甘 silence" << QList<int>{};
}

void TestSelection::keywordSearch()
{
    QFETCH(QString, keyword);
    QFETCH(QList<int>, found);
    StateFixture fx(false);
    prepare(fx,
            {makeFilm({.id = 1, .englishName = "The Silence of the Lambs"}),
             makeFilm({.id = 2, .format = "MKV 1080P DTS-HDMA"}),
             makeFilm({.id = 3, .starText = "导演 莫里斯·达文 美国"}), makeFilm({.id = 4, .category = "动画"}),
             makeFilm({.id = 5, .englishName = "Schindler`s List"}), makeFilm({.id = 6, .chineseName = "阿甘正传"})});
    MainState &s = *fx.state;
    fx.ui.onSaveDialogData = [&](DialogData &d) { d.keyword = keyword; };

    fx.controller->onCommand(ctl::SearchButton);

    QCOMPARE(shownFilmIds(s), found);
    QCOMPARE(s.filterCombo().currentIndex(), kFilterKeywordSearch);
    QCOMPARE(int(s.filmList().GetSelectedItems().size()), s.filmList().GetItemCount());
    QCOMPARE(s.data().keyword, keyword); // the edit keeps what the user typed
}

void TestSelection::keywordSearchStaysInsideBrowsedOrder_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("matches in and outside the order") << "Film" << QList<int>{2, 3};
    // Film 1 is in the catalogue and matches, but the browsed order holds 2 and 3, so the result
    // is empty rather than widened to the catalogue.
    QTest::newRow("matches only outside") << "Film 1" << QList<int>{};
    // An empty keyword lifts the search, not the order: films 2 and 3 remain and film 1 stays out.
    QTest::newRow("empty keyword") << "" << QList<int>{2, 3};
}

void TestSelection::keywordSearchStaysInsideBrowsedOrder()
{
    QFETCH(QString, keyword);
    QFETCH(QList<int>, shown);
    StateFixture fx(false);
    prepare(fx, {makeFilm({.id = 1}), makeFilm({.id = 2}), makeFilm({.id = 3})});
    MainState &s = *fx.state;
    // Browsing an order of films 2 and 3: the list shows the order's films.
    browseOrderOf(s, {2, 3});
    QCOMPARE(shownFilmIds(s), (QList<int>{2, 3}));

    fx.ui.onSaveDialogData = [&](DialogData &d) { d.keyword = keyword; };
    fx.controller->onEnter(ctl::KeywordEdit);

    QCOMPARE(shownFilmIds(s), shown);
    QVERIFY(fx.ui.closedWith.isEmpty());
}

void TestSelection::rebuildSortsNewestFirstAndKeepsTotal()
{
    StateFixture fx(false);
    prepare(fx, {makeFilm({.id = 1, .updateDate = "2021-03-01"}), makeFilm({.id = 2, .updateDate = "2023-01-09"}),
                 makeFilm({.id = 3, .updateDate = "2022-12-31"})});
    MainState &s = *fx.state;
    // No film is ticked, so a rebuild that summed the ticks anew would give 0.00G; the odd value
    // shows that the text is left alone.
    s.setTotalText(QStringLiteral("12.34G"));
    rebuildFilmList(s, false);
    QCOMPARE(s.filmList().GetItemCount(), 3);
    QCOMPARE(s.filmList().GetItemText(0, FilmColumn::UpdateDate), QStringLiteral("2023-01-09"));
    QCOMPARE(s.filmList().GetItemText(1, FilmColumn::UpdateDate), QStringLiteral("2022-12-31"));
    QCOMPARE(s.filmList().GetItemText(2, FilmColumn::UpdateDate), QStringLiteral("2021-03-01"));
    QCOMPARE(s.selectionView().totalText, QStringLiteral("12.34G"));
}

// The film list is rebuilt over the rows it already has; whatever the
// previous filter left behind (ticks, watched colours, highlight, more or
// fewer rows), the result must be the list a fresh build gives.
void TestSelection::rebuildOverExistingRowsMatchesFreshList_data()
{
    // The pairs make the list shrink and grow. Of the 8 films 3 are ticked, 3 are watched and 4
    // belong to the server filter, so "all to ticked" goes from 8 rows to 3 and "ticked to all"
    // from 3 to 8.
    QTest::addColumn<int>("firstFilter");
    QTest::addColumn<int>("firstShowWatched");
    QTest::addColumn<int>("secondFilter");
    QTest::addColumn<int>("secondShowWatched");
    QTest::newRow("all to ticked") << 0 << 1 << 1 << 1;
    QTest::newRow("ticked to all") << 1 << 1 << 0 << 1;
    QTest::newRow("watched to all without watched") << 2 << 1 << 0 << 0;
    QTest::newRow("all without watched to watched") << 0 << 0 << 2 << 1;
    QTest::newRow("highlighting server filter to all") << 5 << 1 << 0 << 1;
    QTest::newRow("all to highlighting server filter") << 0 << 1 << 5 << 0;
    QTest::newRow("same filter again") << 0 << 1 << 0 << 1;
}

void TestSelection::rebuildOverExistingRowsMatchesFreshList()
{
    QFETCH(int, firstFilter);
    QFETCH(int, firstShowWatched);
    QFETCH(int, secondFilter);
    QFETCH(int, secondShowWatched);
    // Both lists pass through this one lambda, so they differ in nothing but the first filter
    // pass. Odd ids have an English title, and ids 3 and 6 a popularity of 60, so a reused row has
    // to replace text that varies from film to film.
    auto build = [&](StateFixture &fx, bool withFirst) {
        QList<FilmRecord> films;
        // Dates fall as ids rise, from 2022-08-01 for film 1 to 2022-01-01 for film 8, so newest
        // first means ascending ids.
        for (int id = 1; id <= 8; ++id)
            films << makeFilm({.id = id,
                               .englishName = id % 2 ? QStringLiteral("Title %1").arg(id) : QString(),
                               .updateDate = QStringLiteral("2022-0%1-01").arg(9 - id),
                               .popularity = id % 3 ? QStringLiteral("10") : QStringLiteral("60")});
        prepare(fx, films);
        MainState &s = *fx.state;
        for (int id : {2, 3, 7})
            s.editCatalogue().find(id)->watched = 1;
        for (int id : {3, 4, 8})
            s.editCatalogue().find(id)->selected = 1;
        s.editCatalogue().find(6)->highlighted = 1;
        testing::arrange(s).serverFilters[QStringLiteral("奥斯卡最佳影片")] =
            FilterDef{QStringLiteral("奥斯卡最佳影片"), {1, 2, 5, 8}};
        if (withFirst) {
            testing::arrange(s).data.showWatched = firstShowWatched;
            s.filterCombo().setCurrentIndex(firstFilter);
            applyFilter(s);
        }
        testing::arrange(s).data.showWatched = secondShowWatched;
        s.filterCombo().setCurrentIndex(secondFilter);
        applyFilter(s);
        return listDump(s.filmList());
    };
    StateFixture reused(false);
    StateFixture fresh(false);
    const QStringList rebuilt = build(reused, true);
    const QStringList expected = build(fresh, false);
    QVERIFY(rebuilt.size() > 1);
    QCOMPARE(rebuilt, expected);
}

void TestSelection::rebuildOrdersUpdateDatesAsText_data()
{
    QTest::addColumn<QStringList>("dates"); // of films 1, 2, 3, ...
    // By text, newest first gives "9", "100", "10", "": a text is greater than its own prefix, and
    // the empty date comes last. As numbers, 100 would lead.
    QTest::newRow("numbers as text") << QStringList{"9", "10", "", "100"};
    // The third text is exactly the 12 units that the four share, so a comparison that stopped
    // there would call them equal. The expected order of ids is 4, 1, 2, 3.
    QTest::newRow("long texts sharing 12 units")
        << QStringList{"2023-01-09 12:00:01", "2023-01-09 12:00:00", "2023-01-09 1", "2023-01-09 12:00:01x"};
    // The zero unit counts as a character: "2023" followed by it is greater than "2023" alone and
    // less than "2023-01". Films 1 and 5 tie and keep their id order.
    QTest::newRow("prefixes and a zero unit")
        << QStringList{"2023", "2023-01", QString("2023") + QChar(0), "2023-01-0", "2023"};
    // The order is by UTF-16 unit. The clapper board is stored as a surrogate pair beginning with
    // D83C, below the full-width digit at FF12, so film 1 precedes film 4; by code point it would
    // be the reverse.
    QTest::newRow("beyond Latin") << QStringList{"２０２３年", "2023年", "2023-12-31", "\U0001F3AC"};
    QTest::newRow("equal dates keep ids ascending") << QStringList{"2022-05-05", "2022-05-05", "2021", "2022-05-05"};
    // Enough films that the sort does not fall back to its small-range
    // insertion, with many ties, short and beyond 12 units.
    QStringList many;
    const QStringList cycle = {"2022-05-05", "2023-01-09 12:00:01", "2021", "2023-01-09 12:00:01", "2022-05-05"};
    // Steps of 7 through 5 texts visit all of them, since 7 and 5 share no factor. The 120 films
    // fall into ties of 48, 48 and 24.
    for (int i = 0; i < 120; ++i)
        many << cycle.at((i * 7) % cycle.size());
    QTest::newRow("many ties") << many;
}

void TestSelection::rebuildOrdersUpdateDatesAsText()
{
    QFETCH(QStringList, dates);
    QList<FilmRecord> films;
    QList<QPair<QString, int>> expected;
    // The pairs are appended in ascending id order, which the stable sort keeps among equal dates;
    // a plain sort could not serve as the reference.
    for (int i = 0; i < dates.size(); ++i) {
        films << makeFilm({.id = i + 1, .updateDate = dates.at(i)});
        expected.append({dates.at(i), i + 1});
    }
    // Newest first by plain text order; equal dates in ascending id order.
    std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) { return b.first < a.first; });
    StateFixture fx(false);
    prepare(fx, films);
    MainState &s = *fx.state;
    rebuildFilmList(s, true);
    QCOMPARE(s.filmList().GetItemCount(), int(dates.size()));
    for (int row = 0; row < s.filmList().GetItemCount(); ++row) {
        quint32 id = 0;
        s.filmList().GetItemData(row, &id);
        QCOMPARE(int(id), expected.at(row).second);
    }
    QCOMPARE(s.filmList().SortColumn(), 10);
    QVERIFY(!s.filmList().SortAscending());
    QCOMPARE(int(s.filmList().GetSelectedItems().size()), int(dates.size()));
    // A header click on the same column now reverses to oldest first.
    s.filmList().SortItems(10);
    QCOMPARE(s.filmList().GetItemText(0, 10), expected.last().first);
}

void TestSelection::firstFilterEndsStartUp()
{
    StateFixture fx(false);
    prepare(fx, {makeFilm({.id = 1})});
    MainState &s = *fx.state;
    // prepare() has not applied a filter, so the state is still in start-up: the timer runs, the
    // mode is 0 and login is disabled. These checks make sure that the ones after applyFilter()
    // show a change.
    QVERIFY(s.controls().timerRunning(TIMER_PROGRESS));
    QCOMPARE(s.status().mode(), 0);
    QCOMPARE(s.status().parts().join(u'|'), StatusTips::statusFormat(0));
    QVERIFY(!s.controls().control(ctl::LoginButton).enabled);

    s.filterCombo().setCurrentIndex(kFilterKeywordSearch);
    applyFilter(s);

    QVERIFY(!s.controls().timerRunning(TIMER_PROGRESS));
    QVERIFY(!s.controls().progressVisible());
    QCOMPARE(s.status().mode(), 1);
    QCOMPARE(s.status().part(3), QStringLiteral("关键词查找"));
    QCOMPARE(s.status().part(5), s.status().tips(1, QStringLiteral("关键词查找")).at(0));
    QVERIFY(s.controls().control(ctl::LoginButton).enabled);
}

void TestSelection::tickWarnsWithComputedExcess_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("warning");
    // The start is 1855.95G of 1860G. Adding 4.00 leaves 0.05, which already brings the warning,
    // so the excess is 1859.95 − 1860 and comes out negative. Adding 3.00 leaves 1.05 and stays
    // quiet.
    QTest::newRow("leaves 0.05") << "4.00"
                                 << "1859.95G"
                                 << "已选电影容量超出硬盘容量-0.05G";
    QTest::newRow("leaves 1.05") << "3.00"
                                 << "1858.95G"
                                 << "";
    QTest::newRow("exceeds by 10") << "14.05"
                                   << "1870.00G"
                                   << "已选电影容量超出硬盘容量10.00G";
}

void TestSelection::tickWarnsWithComputedExcess()
{
    QFETCH(QString, size);
    QFETCH(QString, total);
    QFETCH(QString, warning);
    StateFixture fx(false);
    prepare(fx, {makeFilm({.id = 7, .sizeGb = size})});
    MainState &s = *fx.state;
    // Must come before the tick: prepare() picks the disks, and the warning compares the total
    // with the capacity computed here.
    s.recomputeCapacity();
    QCOMPARE(s.selectionView().capacityText, QStringLiteral("1860G"));
    s.setTotalText(QStringLiteral("1855.95G"));
    rebuildFilmList(s, false);

    // A user's click: the list stores the tick and runs the hook with notify 1.
    QCOMPARE(s.filmList().ClickCell(0, 0), CListCtrlData::ClickResult::Toggled);

    // One click has to reach the total text, the order's set of ids, the catalogue record and the
    // row's background. If one lagged behind, a later rebuild or tick would work from a different
    // state than the user sees.
    QCOMPARE(s.selectionView().totalText, total);
    QVERIFY(s.draft().selected.count(7));
    QCOMPARE(s.catalogue().find(7)->selected, 1);
    QCOMPARE(s.filmList().GetCell(0, 1)->background, FilmLook::TickedBackground);
    const auto messages = fx.ui.takeMessages();
    if (warning.isEmpty()) {
        QVERIFY(messages.isEmpty());
    } else {
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).caption, QStringLiteral("【温馨提示】请去掉适量的电影"));
        QCOMPARE(messages.at(0).text, warning);
        QCOMPARE(messages.at(0).buttons, MessageButtons::Ok);
    }
    // The gauge followed the new total.
    QCOMPARE(s.controls().gauge(ctl::CapacityGauge).caption, total);
}

void TestSelection::commandTickOfTickedRowKeepsTotal()
{
    StateFixture fx(false);
    prepare(fx, {makeFilm({.id = 1, .sizeGb = "05.50"})});
    MainState &s = *fx.state;
    rebuildFilmList(s, false);
    s.filmList().SetItemCheck(0, 0, 1, TickNotify::User);
    QCOMPARE(s.selectionView().totalText, QStringLiteral("5.50G"));
    // The film is already counted, so setting its tick again must not add 5.50 a second time. The
    // call passes the new value outright, without asking first whether the row was ticked.
    s.filmList().SetItemCheck(0, 0, 1, TickNotify::Quiet);
    QCOMPARE(s.selectionView().totalText, QStringLiteral("5.50G"));
    s.filmList().SetItemCheck(0, 0, 0, TickNotify::User);
    QCOMPARE(s.selectionView().totalText, QStringLiteral("0.00G"));
    QVERIFY(s.draft().selected.empty());
    QCOMPARE(s.catalogue().find(1)->selected, 0);
}

void TestSelection::untickingUncountedRowKeepsTotal()
{
    StateFixture fx(false);
    prepare(fx, {makeFilm({.id = 1, .sizeGb = "05.50"}), makeFilm({.id = 2, .sizeGb = "03.00"})});
    MainState &s = *fx.state;
    rebuildFilmList(s, false);
    // Rows are looked up by id, since the list is sorted by date and a row number says nothing
    // about the film in it.
    s.filmList().SetItemCheck(filmRowOf(s, 1), 0, 1, TickNotify::Quiet);
    // Film 2 was never ticked; clearing its tick again must not lower the total.
    s.filmList().SetItemCheck(filmRowOf(s, 2), 0, 0, TickNotify::Quiet);
    // Film 2 is not among the counted ids, so its 3.00 must not be subtracted; otherwise the total
    // would read 2.50G.
    QCOMPARE(s.selectionView().totalText, QStringLiteral("5.50G"));
    QCOMPARE(s.draft().selected, (std::set<int>{1}));
}

// The window redraws the total gauge on the signal: every tick that moves the
// total signals the new text once, a tick that leaves it as it was does not.
void TestSelection::totalTextSignalsEachChange()
{
    StateFixture fx(false);
    prepare(fx, {makeFilm({.id = 1, .sizeGb = "05.50"}), makeFilm({.id = 2, .sizeGb = "03.00"})});
    MainState &s = *fx.state;
    rebuildFilmList(s, false);
    QSignalSpy spy(&s, &MainState::totalTextChanged);
    s.filmList().SetItemCheck(filmRowOf(s, 1), 0, 1, TickNotify::Quiet);
    s.filmList().SetItemCheck(filmRowOf(s, 2), 0, 1, TickNotify::Quiet);
    s.filmList().SetItemCheck(filmRowOf(s, 2), 0, 1, TickNotify::Quiet); // ticked already
    s.filmList().SetItemCheck(filmRowOf(s, 2), 0, 0, TickNotify::Quiet);
    QStringList texts;
    for (const QList<QVariant> &args : spy)
        texts << args.at(0).toString();
    // Four calls give three signals: up to 5.50G, up to 8.50G, none for the repeated tick, and
    // back to 5.50G.
    QCOMPARE(texts, (QStringList{QStringLiteral("5.50G"), QStringLiteral("8.50G"), QStringLiteral("5.50G")}));
    QCOMPARE(s.selectionView().totalText, QStringLiteral("5.50G"));
}

// Between two ticks the total text may be set by someone else (a loaded
// order, an edit in place); the next tick must build on that text, not on the
// total the previous tick wrote.
// The value handed out beside a formatted total must be exactly what reading
// that text back gives, sign of zero and the printf fallback included.
void TestSelection::totalReadBackGivenWithText_data()
{
    QTest::addColumn<double>("gb");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative zero") << -0.0;
    QTest::newRow("rounds to negative zero") << -0.001;
    // 0.005 is stored slightly above the half, so the text is "0.01G" and the value beside it must
    // be 0.01, not 0.005.
    QTest::newRow("half cent") << 0.005;
    QTest::newRow("negative") << -12.345;
    QTest::newRow("large sum") << 123456.785;
    QTest::newRow("too long for the fast path") << 1e300;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
}

void TestSelection::totalReadBackGivenWithText()
{
    QFETCH(double, gb);
    // A starting value that no data row gives, so an overload that left readBack untouched would
    // fail.
    double readBack = 12345.0;
    const QString text = capacity::formatTotal(gb, readBack);
    QCOMPARE(text, capacity::formatTotal(gb));
    const double expected = capacity::readBackGb(text);
    // memcmp instead of ==: it tells −0.0 from 0.0, and it lets a NaN match the same NaN, which ==
    // would refuse.
    QCOMPARE(std::memcmp(&readBack, &expected, sizeof readBack), 0);
}

// totalReadBack rounds on integers instead of writing and reading the text;
// it must give bit for bit what reading the "%.2fG" text back gives.
void TestSelection::totalReadBackIsTheTextsValue()
{
    // The list gathers ties and near-ties at the third decimal, zeros of both signs, the smallest
    // positive double, and values around 1e13, where few bits are left for the hundredths.
    // 4503599627370495.5 lies just below 2^52, from where on doubles have no fraction at all.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.005,
                                  0.015,
                                  0.025,
                                  -0.005,
                                  0.125,
                                  2.675,
                                  1.005,
                                  1e-300,
                                  4.9e-324,
                                  0.0049999999999999,
                                  0.0050000000000001,
                                  9999999999999.995,
                                  9999999999999.99,
                                  1e13,
                                  -1e13,
                                  5e12 + 0.005,
                                  4503599627370495.5,
                                  123456.785,
                                  1e-3,
                                  0.994999999999,
                                  0.995};
    // The step of 37 spreads about 54000 values of k over the range without testing each one. For
    // k = 37 the last value is 4.625, an exact tie that goes to 4.62.
    for (int k = 0; k <= 2000000; k += 37) {
        values.push_back(k / 1000.0); // three decimals: every fifth a tie in decimal
        values.push_back(-k / 1000.0);
        values.push_back(k / 8.0); // exact binary ties
    }
    // A fixed seed gives the same values in each run, so a reported mismatch can be reproduced.
    QRandomGenerator random(20261216);
    double sum = 0;
    for (int i = 0; i < 50000; ++i) {
        // A running total as the tick rule keeps it, sizes of two or three decimals.
        const double size = random.bounded(10000000) / (i % 3 ? 100.0 : 1000.0);
        // The sum is rounded through its text at each step, as a stored total is, and the value
        // tested is that rounded sum with an unrounded size added.
        sum = capacity::readBackGb(capacity::formatTotal(sum + size));
        values.push_back(sum + size);
        values.push_back(random.generateDouble() * std::pow(10.0, random.bounded(16) - 3));
        // Random bits taken as a double reach the whole format: huge and tiny magnitudes, both
        // signs, and now and then a NaN.
        values.push_back(std::bit_cast<double>(random.generate64()));
    }
    for (double v : values) {
        const double fast = capacity::totalReadBack(v);
        const double text = capacity::readBackGb(capacity::formatTotal(v));
        // Two NaN results pass even if their bits differ, since the text "nan" does not carry
        // them. The first mismatch ends the test and prints 17 significant digits, enough to
        // identify a double.
        if (std::memcmp(&fast, &text, sizeof fast) != 0 && !(std::isnan(fast) && std::isnan(text)))
            QFAIL(qPrintable(
                QStringLiteral("%1: %2 against the text's %3")
                    .arg(QString::number(v, 'g', 17), QString::number(fast, 'g', 17), QString::number(text, 'g', 17))));
    }
}

void TestSelection::tickReadsBackTotalSetElsewhere_data()
{
    QTest::addColumn<QString>("between");
    QTest::addColumn<bool>("editInPlace");
    QTest::addColumn<QString>("total");
    // A null string means that the total is left alone; the row "emptied" passes an empty but
    // non-null string, which does set the total.
    QTest::newRow("untouched") << QString() << false << "8.50G";
    QTest::newRow("same length") << "9.99G" << false << "12.99G";
    QTest::newRow("longer") << "100.25G" << false << "103.25G";
    QTest::newRow("same text, new copy") << "5.50G" << false << "8.50G";
    QTest::newRow("G inside") << "1G0.5" << false << "13.50G";
    QTest::newRow("emptied") << "" << false << "3.00G";
    // Overwrites the 5 of "5.50G" with a 7, so the length stays the same and one character
    // differs: 7.50 + 3.00 = 10.50.
    QTest::newRow("first digit edited in place") << "7" << true << "10.50G";
}

void TestSelection::tickReadsBackTotalSetElsewhere()
{
    QFETCH(QString, between);
    QFETCH(bool, editInPlace);
    QFETCH(QString, total);
    StateFixture fx(false);
    prepare(fx, {makeFilm({.id = 1, .sizeGb = "05.50"}), makeFilm({.id = 2, .sizeGb = "03.00"})});
    MainState &s = *fx.state;
    rebuildFilmList(s, false);
    s.filmList().SetItemCheck(filmRowOf(s, 1), 0, 1, TickNotify::Quiet);
    QCOMPARE(s.selectionView().totalText, QStringLiteral("5.50G"));
    // The edit in place goes past setTotalText(), so a value remembered from the previous tick
    // cannot be dropped by the setter. The deep copy in the other branch changes the buffer even
    // when the text is equal.
    if (editInPlace)
        testing::arrange(s).selectionView.totalText[0] = between.at(0);
    else if (!between.isNull())
        s.setTotalText(QString(between.constData(), between.size())); // a buffer of its own
    s.filmList().SetItemCheck(filmRowOf(s, 2), 0, 1, TickNotify::Quiet);
    QCOMPARE(s.selectionView().totalText, total);
}

void TestSelection::selectAllShowsOneMessageAtMost()
{
    QList<FilmRecord> films;
    for (int id = 1; id <= 300; ++id)
        films << makeFilm({.id = id * 3, .sizeGb = "10.00"});
    StateFixture fx(false);
    prepare(fx, films);
    MainState &s = *fx.state;
    s.diskCountCombo().setCurrentIndex(0);
    s.diskSizeCombo().setItems({QStringLiteral("100G")});
    s.diskSizeCombo().setCurrentIndex(0);
    s.recomputeCapacity(); // 93G
    s.filterCombo().setCurrentIndex(kFilterKeywordSearch);
    applyFilter(s); // every row highlighted
    // idleUpdate() sets the button's caption and whether it ticks or unticks, so it must run after
    // the rows are highlighted and before the command.
    s.idleUpdate();
    QCOMPARE(s.controls().control(ctl::CheckButton).caption, QStringLiteral("√全选中"));
    QVERIFY(s.controls().control(ctl::CheckButton).enabled);
    fx.ui.takeMessages();

    fx.controller->onCommand(ctl::CheckButton);

    QCOMPARE(s.selectionView().totalText, QStringLiteral("3000.00G"));
    QCOMPARE(int(s.draft().selected.size()), 300);
    const auto messages = fx.ui.takeMessages();
    // The total is past 93G from the tenth film on, so a warning for each tick would come again
    // and again. Select-all warns once, with the final excess: 3000 − 93 = 2907.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).text, QStringLiteral("已选电影容量超出硬盘容量2907.00G"));
    QCOMPARE(s.controls().gauge(ctl::CapacityGauge).end, capacity::kGaugeRed);
    QCOMPARE(s.controls().gauge(ctl::CapacityGauge).remainder, 0.01);

    s.idleUpdate();
    QCOMPARE(s.controls().control(ctl::CheckButton).caption, QStringLiteral("Ⅹ不选中"));
}

void TestSelection::selectNoneLeavesUntickedRowsAlone()
{
    StateFixture fx(false);
    prepare(fx, {makeFilm({.id = 1, .sizeGb = "01.25"}), makeFilm({.id = 2, .sizeGb = "02.50"}),
                 makeFilm({.id = 3, .sizeGb = "04.00"})});
    MainState &s = *fx.state;
    rebuildFilmList(s, false);
    s.filmList().SetItemCheck(filmRowOf(s, 1), 0, 1, TickNotify::Quiet);
    s.filmList().SetItemCheck(filmRowOf(s, 3), 0, 1, TickNotify::Quiet);
    QCOMPARE(s.selectionView().totalText, QStringLiteral("5.25G"));
    // Highlight rows so that the second highlighted row is ticked.
    const std::set<int> rows = {filmRowOf(s, 1), filmRowOf(s, 2), filmRowOf(s, 3)};
    for (int r : rows)
        s.filmList().AddToSelection(r);
    // The button's mode follows the second highlighted row. A std::set keeps the rows ascending,
    // so its second element is that row; at least two rows must be highlighted.
    const int second = *std::next(rows.begin());
    if (s.filmList().GetItemText(second, 0) != QStringLiteral("1"))
        s.filmList().SetItemCheck(second, 0, 1, TickNotify::Quiet);
    s.idleUpdate();
    QVERIFY(!s.selectionView().checkButtonChecks);

    fx.controller->onCommand(ctl::CheckButton);

    // The sizes 1.25, 2.50 and 4.00 are exact in binary, so the total returns to 0.00G without a
    // rounding residue.
    QCOMPARE(s.selectionView().totalText, QStringLiteral("0.00G"));
    QVERIFY(s.draft().selected.empty());
    QVERIFY(fx.ui.takeMessages().isEmpty());
    for (int r = 0; r < 3; ++r)
        QCOMPARE(s.filmList().GetItemText(r, 0), QStringLiteral("0"));
}

void TestSelection::selectAllOrNoneMatchesTickingRowByRow_data()
{
    QTest::addColumn<QStringList>("sizes");
    QTest::addColumn<QString>("totalBefore");
    QTest::addColumn<QList<int>>("tickedBefore");    // ids ticked one by one first
    QTest::addColumn<QList<int>>("countedOnly");     // ids in the order's set, rows left unticked
    QTest::addColumn<QList<int>>("tickedUncounted"); // rows ticked, ids left out of the set
    QTest::addColumn<bool>("all");
    // Sizes with three decimals: every step rounds the total to two, so the
    // result depends on the order and on rounding at each step.
    const QStringList thirds = {"00.335", "01.005", "02.675", "00.125", "03.3333", "10.0049", "00.001"};
    // Rows run from film 7 down. Step by step, 0.001 gives 0.00, 10.0049 gives 10.00 and 3.3333
    // gives 13.33; summed first and rounded once, the same three would give 13.34.
    QTest::newRow("all from nothing") << thirds << "0.00G" << QList<int>{} << QList<int>{} << QList<int>{} << true;
    // Films 2 and 5 are ticked already, so their sizes must not be added twice. Film 6, in the
    // second row, is unticked, which makes the button tick.
    QTest::newRow("all, some ticked already")
        << thirds << "0.00G" << QList<int>{2, 5} << QList<int>{} << QList<int>{} << true;
    QTest::newRow("all, total set elsewhere")
        << thirds << "7.5G" << QList<int>{} << QList<int>{} << QList<int>{} << true;
    QTest::newRow("all, an id counted without its row ticked")
        << thirds << "1.00G" << QList<int>{} << QList<int>{3} << QList<int>{} << true;
    QTest::newRow("none, everything ticked")
        << thirds << "0.00G" << QList<int>{1, 2, 3, 4, 5, 6, 7} << QList<int>{} << QList<int>{} << false;
    // Film 6 has its size in the total but its id taken out of the set. Being ticked and in the
    // second row, it also puts the button in untick mode.
    QTest::newRow("none, a ticked row never counted")
        << thirds << "0.00G" << QList<int>{1, 4} << QList<int>{} << QList<int>{6} << false;
    // 99 is no film of the list: an id the order holds from elsewhere. The
    // second highlighted row (id 6, rows go newest first) decides the mode.
    QTest::newRow("none, counted ids outside the rows stay")
        << thirds << "0.00G" << QList<int>{1, 6} << QList<int>{99} << QList<int>{} << false;
}

// Select-all and select-none settle the total and the order's ids once at
// the end; the result must be exactly what ticking the same rows one by one
// through the tick rule gives, rounding of every step included.
void TestSelection::selectAllOrNoneMatchesTickingRowByRow()
{
    QFETCH(QStringList, sizes);
    QFETCH(QString, totalBefore);
    QFETCH(QList<int>, tickedBefore);
    QFETCH(QList<int>, countedOnly);
    QFETCH(QList<int>, tickedUncounted);
    QFETCH(bool, all);

    QList<FilmRecord> films;
    // Consecutive dates from 2020-01-10 on leave no ties, so the row order is fixed, with film 7
    // first.
    for (int i = 0; i < sizes.size(); ++i)
        films << makeFilm({.id = i + 1, .sizeGb = sizes.at(i), .updateDate = QStringLiteral("2020-01-%1").arg(10 + i)});

    StateFixture batched(false);
    StateFixture oneByOne(false);
    for (StateFixture *fx : {&batched, &oneByOne}) {
        prepare(*fx, films);
        MainState &s = *fx->state;
        s.filterCombo().setCurrentIndex(kFilterKeywordSearch);
        applyFilter(s); // every row highlighted
        s.setTotalText(totalBefore);
        for (int id : tickedBefore)
            s.filmList().SetItemCheck(filmRowOf(s, id), 0, 1, TickNotify::Quiet);
        for (int id : countedOnly)
            testing::arrange(s).draft.selected.insert(id);
        for (int id : tickedUncounted) {
            // Ticking first and erasing afterwards leaves the size in the total and the tick in
            // the row while the id is gone from the set. In the reverse order the tick would put
            // the id back.
            s.filmList().SetItemCheck(filmRowOf(s, id), 0, 1, TickNotify::Quiet);
            testing::arrange(s).draft.selected.erase(id);
        }
        s.idleUpdate();
        // If this fails, the data row's ticks do not put the button in the mode that the row is
        // about.
        QCOMPARE(s.selectionView().checkButtonChecks, all);
        fx->ui.takeMessages();
    }

    batched.controller->onCommand(ctl::CheckButton);

    MainState &s = *oneByOne.state;
    // Walks a copy of the highlighted rows in ascending order, so ticking cannot disturb the loop.
    // The order matters because the total is rounded at each step.
    for (int row : std::set<int>(s.filmList().GetSelectedItems())) {
        const bool ticked = s.filmList().GetItemText(row, 0) == QStringLiteral("1");
        if (ticked != all)
            s.filmList().SetItemCheck(row, 0, all ? 1 : 0, TickNotify::Quiet);
    }
    QCOMPARE(batched.state->selectionView().totalText, s.selectionView().totalText);
    QCOMPARE(batched.state->draft().selected, s.draft().selected);
    // The dump covers ticks, colours and highlight, so a batched pass that settles the total but
    // forgets a row's look is found too.
    QCOMPARE(listDump(batched.state->filmList()), listDump(s.filmList()));
    for (const FilmRecord &f : films)
        QCOMPARE(batched.state->catalogue().find(f.id)->selected, s.catalogue().find(f.id)->selected);
}

void TestSelection::searchOptionSet_data()
{
    QTest::addColumn<QList<int>>("boxes");
    QTest::addColumn<QList<int>>("found");
    // 1098 美国, 1099 中国, 1100 香港, 1102 韩国, 1088 剧情, 1077 1080P, 1076 720P
    QTest::newRow("usa, drama, 1080p") << QList<int>{1098, 1088, 1077} << QList<int>{1};
    // Film 3 is found with no genre box ticked: its title holds 韩剧, and its category 爱情 was not
    // asked for. The other films that are found here have their region, genre and format ticked.
    QTest::newRow("korean series without genre") << QList<int>{1102, 1076} << QList<int>{3};
    // Regions match by containment: 香港 is found inside 中国香港, and so is 中国 in the next row, so film
    // 4 answers to both.
    QTest::newRow("hong kong matches 中国香港") << QList<int>{1100, 1088, 1077} << QList<int>{4};
    QTest::newRow("china matches 中国香港 too") << QList<int>{1099, 1088, 1077} << QList<int>{4};
    // Having no format ticked finds nothing; it is not read as "no restriction". The next row
    // shows the same for the region.
    QTest::newRow("no format checked") << QList<int>{1098, 1088} << QList<int>{};
    QTest::newRow("no region checked") << QList<int>{1088, 1077} << QList<int>{};
}

void TestSelection::searchOptionSet()
{
    QFETCH(QList<int>, boxes);
    QFETCH(QList<int>, found);
    StateFixture fx(false);
    // Film 1 writes its format "1080p" in lower case and is still found by the 1080P box. Film 2
    // shares genre and format with it and differs in region, so it shows that the region counts.
    prepare(fx, {makeFilm({.id = 1, .category = "剧情", .format = "MKV 1080p", .starText = "美国 英语"}),
                 makeFilm({.id = 2, .category = "剧情", .format = "1080P", .starText = "英国"}),
                 makeFilm(
                     {.id = 3, .chineseName = "韩剧 请回答", .category = "爱情", .format = "720P", .starText = "韩国"}),
                 makeFilm({.id = 4, .category = "剧情", .format = "1080P", .starText = "中国香港 粤语"})});
    MainState &s = *fx.state;
    for (int id : boxes)
        fx.controller->searchChoice().setChecked(id, true);

    fx.controller->onSearchOptionsConfirmed();

    QCOMPARE(QList<int>(s.searchOptionSet().begin(), s.searchOptionSet().end()), found);
    QCOMPARE(shownFilmIds(s), found);
    QCOMPARE(s.filterCombo().currentIndex(), kFilterSearchOptions);
    QVERIFY(s.data().keyword.isEmpty());
}

void TestSelection::searchOptionGroups()
{
    SearchOptionChoice choice;
    // The caption names what the next press does: 全选, select all, while nothing in the group is
    // ticked, and 不选, select none, once the group is ticked.
    QCOMPARE(choice.groupCaption(SearchOptionChoice::kGenreGroup), QStringLiteral("全选"));
    choice.toggleGroup(SearchOptionChoice::kGenreGroup);
    QCOMPARE(choice.groupCaption(SearchOptionChoice::kGenreGroup), QStringLiteral("不选"));
    int genres = 0;
    // Walks the boxes of all groups, so a toggle that spilled over into regions or formats is
    // caught as well.
    for (const SearchOptionBox &b : SearchOptionChoice::boxes())
        if (b.groupButton == SearchOptionChoice::kGenreGroup) {
            ++genres;
            QVERIFY(choice.isChecked(b.id));
        } else {
            QVERIFY(!choice.isChecked(b.id));
        }
    QCOMPARE(genres, 17);
    choice.toggleGroup(SearchOptionChoice::kGenreGroup);
    QVERIFY(!choice.isChecked(1081));
    QVERIFY(!choice.isChecked(1097));
    QCOMPARE(choice.groupCaption(SearchOptionChoice::kGenreGroup), QStringLiteral("全选"));
}

void TestSelection::tipsRotateAndReset()
{
    StatusTips tips(false);
    tips.setStatusMode(1);
    tips.setFilterText(QStringLiteral("关键词查找"));
    const QStringList search = tips.tips(1, QStringLiteral("关键词查找"));
    QCOMPARE(search.size(), 9);
    // Ten calls over nine tips: the tenth, i = 9, must show tip 0 again.
    for (int i = 0; i < 10; ++i) {
        tips.showNextTip();
        QCOMPARE(tips.part(5), search.at(i % 9));
    }
    // A filter without tips leaves the last tip on screen.
    tips.setFilterText(QStringLiteral("4K电影"));
    tips.showNextTip();
    QCOMPARE(tips.part(5), search.at(0));
    QCOMPARE(tips.part(3), QStringLiteral("4K电影"));
    // A category filter: its own tip, then the general sorting and range tips.
    tips.setFilterText(QStringLiteral("国产影片"));
    tips.showNextTip();
    QVERIFY(tips.part(5).endsWith(QStringLiteral("\"国产影片\"")));
    tips.showNextTip();
    QCOMPARE(tips.part(5), QStringLiteral("点击任何一列的列头，可以对该列进行排序"));
    // Browsing an order: its own key, the order number in part 3. The tip
    // index runs on from the category's (two tips shown), so the third
    // order-browsing tip comes next.
    tips.setStatusMode(2);
    // In this mode "A1201" goes to part 3 and is not the key for the tips. If it were, it would
    // find none, like "4K电影" above, and the old tip would stay on screen.
    tips.setFilterText(QStringLiteral("A1201"));
    tips.showNextTip();
    QCOMPARE(tips.parts(), (QStringList{QStringLiteral("当前状态:"), QStringLiteral("浏览定单"),
                                        QStringLiteral("定单号:"), QStringLiteral("A1201"), QStringLiteral("技巧提示:"),
                                        QStringLiteral("要想结束浏览定单状态，重新开始选片，请点击\"开始选片\"按钮")}));
}

void TestSelection::agentBuildTipCounts()
{
    const StatusTips main(false);
    const StatusTips agent(true);
    QCOMPARE(main.tips(1, QStringLiteral("全部影片")).size(), 26);
    QCOMPARE(agent.tips(1, QStringLiteral("全部影片")).size(), 19);
    QCOMPARE(main.tips(2, QStringLiteral("浏览定单")).size(), 4);
    QCOMPARE(agent.tips(2, QStringLiteral("浏览定单")).size(), 3);
    QVERIFY(!agent.tips(1, QStringLiteral("全部影片"))
                 .contains(QStringLiteral("您的已看过电影清单，记录在您的会员卡账号里")));
    // The position is pinned as well, because tips left out before it shift the later ones; a
    // count alone would not show which tips went.
    QCOMPARE(agent.tips(1, QStringLiteral("全部影片")).at(3),
             QStringLiteral("如果您不希望系统显示，相关影片的推荐列表，请去掉\"相关电影推荐\"的勾选"));
}

CORVALA_TEST_CLASS(TestSelection)
CORVALA_TEST_GUILESS_MAIN(TestSelection)
#include "test_selection.moc"
