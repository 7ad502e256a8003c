/*
 * Checks how up to six related films are chosen for a film, listed beside the film list and ticked
 * from there. The choice starts with the film's own related ids and fills the free places from an
 * index of its category, ranked by popularity, release date and rating. The chosen ids become rows
 * of the related list, and the result tells the caller to show it, hide it or leave the layout
 * alone. In the other direction, a tick in the related list is passed to the film's row in the
 * film list, whose tick hook updates the selection. The index is built once and kept, while the
 * exclusion sets and the catalogue are looked at again on each choice.
 */
#include "core/listviews/film_list_view.h"
#include "core/listviews/related_films.h"
#include "support/test_runner.h"

#include "core/catalogue/film_record.h"
#include "support/film_records.h"

#include <QtTest>

using namespace corvala;
using namespace corvala::testing;

namespace {

// Film ids travel as the rows' item data. Collecting them in a set leaves the row order out of the
// comparison; tests that care about the order read the rows themselves.
std::set<int> rowsOf(const CListCtrlData &list)
{
    std::set<int> ids;
    for (int r = 0; r < list.GetItemCount(); ++r) {
        quint32 d = 0;
        list.GetItemData(r, &d);
        ids.insert(int(d));
    }
    return ids;
}

// Owns the three sets that keep a film from being offered. Tests call view() again for each
// choice, so a change made to a set in between takes part in the next one.
struct Sets {
    std::set<int> selected, byOrder, marked;
    RelatedExclusions view() const { return {selected, byOrder, marked}; }
};

// Film 1 (category 剧情) and ten more drama films 11..20 whose popularity,
// release date and rating rank them differently:
//   most popular: 11, 12, 13 ...   newest: 13, 14, 15 ...   best rated: 19, 20, 18 ...
// plus comedies 30..32 that must never appear for a drama.
FilmCatalogue dramaCatalogue(const QString &relatedOfFilm1 = QString())
{
    FilmCatalogue c;
    // Film 1 beats each of the dramas below in popularity, date and rating. It would therefore
    // head all three passes if a film could be offered as related to itself.
    c.insert(film(1, QStringLiteral("剧情"), 99, "2020-01-01", "9.9", relatedOfFilm1));
    // The dates use several notations and one cannot be read. Read as dates they rank film 20
    // fourth, behind 13, 14 and 15, and film 19 last.
    const struct {
        int id;
        int popularity;
        const char *released;
        const char *rating;
    } drama[] = {
        {11, 95, "2001-05-01", "6.0"},  {12, 90, "2002/5/1", "6.1"},   {13, 85, "2015-03-01", "6.2"},
        {14, 80, "2014-12-31", "6.3"},  {15, 30, "2014-06-01", "6.4"}, {16, 20, "2003-01-01", "6.5"},
        {17, 10, "2004-01-01", "6.6"},  {18, 5, "2005-01-01", "8.1"},  {19, 4, "unknown", "8.9"},
        {20, 3, "2006年1月1日", "8.5"},
    };
    for (const auto &d : drama)
        c.insert(film(d.id, QStringLiteral("剧情"), d.popularity, QString::fromUtf8(d.released),
                      QString::fromLatin1(d.rating)));
    // The comedies are more popular than any drama, and newer and better rated than films 11 to
    // 20, so they would win the passes if the category were ignored.
    for (int id = 30; id <= 32; ++id)
        c.insert(film(id, QStringLiteral("喜剧"), 100, "2020-01-01", "9.9"));
    return c;
}

} // namespace

class TestRelated : public QObject {
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
    void indexIsBuiltOnceAndKept();
    void indexKeepsEveryFilmOfACategory();
    void relatedListRows();
    void choosingFillsOrHidesTheList();
    void filmSelection_data();
    void filmSelection();
    void tickingARelatedFilm();
    void relatedSelectionThatTicksNothing_data();
    void relatedSelectionThatTicksNothing();
};

void TestRelated::choice_data()
{
    QTest::addColumn<QString>("related");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QList<int>>("byOrder");
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<QList<int>>("expected");

    // Six usable related ids fill all places and leave nothing for the category passes. The
    // comedies among them show that related ids are not tied to the film's own category.
    QTest::newRow("six related candidates, no category films")
        << "32,31,30,20,19,18" << QList<int>{} << QList<int>{} << QList<int>{} << QList<int>{18, 19, 20, 30, 31, 32};
    // Film 2 is not in the catalogue and uses up no place. The rest are taken by ascending id, so
    // 32 is dropped although it stands fourth in the text.
    QTest::newRow("only the first six related ids, in ascending order")
        << "2,30,31,32,16,17,18,19" << QList<int>{} << QList<int>{} << QList<int>{}
        << QList<int>{16, 17, 18, 19, 30, 31};
    // popular 11, 12; newest 13, 14; best rated 19, 20
    QTest::newRow("category: two per pass")
        << "" << QList<int>{} << QList<int>{} << QList<int>{} << QList<int>{11, 12, 13, 14, 19, 20};
    // 11 and 12 are out, so popularity takes 13 and 14, the newest pass the
    // next newest 15 and 20, and the rating pass 19 and then 18.
    QTest::newRow("a film counts once") << "" << QList<int>{11} << QList<int>{12} << QList<int>{}
                                        << QList<int>{13, 14, 15, 18, 19, 20};
    // Three places remain after the related ids: popularity takes 11 and 12, the newest pass takes
    // 13, and the rating pass finds the list full.
    QTest::newRow("related ids first, category fills up")
        << "30,31,32" << QList<int>{} << QList<int>{} << QList<int>{} << QList<int>{11, 12, 13, 30, 31, 32};
    // Each related id is blocked by a different set, so any of the three sets is enough to exclude
    // a film. The result equals the one without related ids.
    QTest::newRow("excluded related ids fall back to the category")
        << "30,31,32" << QList<int>{30} << QList<int>{31} << QList<int>{32} << QList<int>{11, 12, 13, 14, 19, 20};
    // Only 30 is usable, which leaves five places: 11 and 12, then 13 and 14, and a single one,
    // 19, for the rating pass.
    QTest::newRow("itself and unknown ids are never offered")
        << "1,999,30" << QList<int>{} << QList<int>{} << QList<int>{} << QList<int>{11, 12, 13, 14, 19, 30};
    // Nine of the ten other dramas are excluded. The passes then give a shorter result and do not
    // repeat film 20 or borrow from another category.
    QTest::newRow("fewer candidates than places")
        << "" << QList<int>{11, 12, 13, 14} << QList<int>{15, 16, 17} << QList<int>{18, 19} << QList<int>{20};
    QTest::newRow("nothing left") << "" << QList<int>{11, 12, 13, 14, 15} << QList<int>{16, 17, 18}
                                  << QList<int>{19, 20} << QList<int>{};
}

void TestRelated::choice()
{
    QFETCH(QString, related);
    QFETCH(QList<int>, selected);
    QFETCH(QList<int>, byOrder);
    QFETCH(QList<int>, marked);
    QFETCH(QList<int>, expected);

    const FilmCatalogue catalogue = dramaCatalogue(related);
    Sets sets{{selected.begin(), selected.end()}, {byOrder.begin(), byOrder.end()}, {marked.begin(), marked.end()}};
    RelatedFilmIndex index;
    const std::set<int> got = index.choose(1, catalogue, sets.view());
    // A std::set runs in ascending order, so the expected lists must be written in ascending order
    // too.
    QCOMPARE(QList<int>(got.begin(), got.end()), expected);
    // The first choice builds the index by itself, even when the related ids alone fill every
    // place.
    QVERIFY(index.isBuilt());
    // Asking again gives the same films.
    QCOMPARE(index.choose(1, catalogue, sets.view()), got);
}

void TestRelated::indexIsBuiltOnceAndKept()
{
    FilmCatalogue catalogue = dramaCatalogue();
    Sets sets;
    // Films excluded during the first choice are left out of the index when it is built, not just
    // out of this one result.
    sets.selected = {11, 12};
    RelatedFilmIndex index;
    QCOMPARE(index.choose(1, catalogue, sets.view()), (std::set<int>{13, 14, 15, 18, 19, 20}));

    // Unticking later does not bring films back into the category index...
    sets.selected.clear();
    QCOMPARE(index.choose(1, catalogue, sets.view()), (std::set<int>{13, 14, 15, 18, 19, 20}));
    // ...but what is excluded now is judged now.
    sets.marked = {13};
    // Without 13, popularity takes 14 and 15, the newest pass 20 and 18, and the rating pass 19
    // and then 17.
    QCOMPARE(index.choose(1, catalogue, sets.view()), (std::set<int>{14, 15, 17, 18, 19, 20}));

    // A film added to the catalogue later only comes through related ids.
    catalogue.insert(film(40, QStringLiteral("剧情"), 100, "2030-01-01", "10"));
    // Film 40 would lead all three passes, so its absence shows that the index was not rebuilt.
    QVERIFY(!index.choose(1, catalogue, sets.view()).count(40));
    // Related ids are read from the film and looked up in the catalogue on each choice, so they
    // can reach a film the index has never seen.
    catalogue.find(1)->relatedIds = {40};
    QVERIFY(index.choose(1, catalogue, sets.view()).count(40));

    // A film that left the catalogue is no longer offered.
    catalogue.erase(20);
    // The index still holds film 20, so candidates taken from it must be checked against the
    // catalogue before they are offered.
    QVERIFY(!index.choose(1, catalogue, sets.view()).count(20));

    // An unknown film gets nothing.
    QVERIFY(index.choose(12345, catalogue, sets.view()).empty());
}

void TestRelated::indexKeepsEveryFilmOfACategory()
{
    const FilmCatalogue catalogue = dramaCatalogue();
    Sets sets;
    sets.byOrder = {15};
    RelatedFilmIndex index;
    // Here the index is built directly, with film 15 excluded at that moment.
    index.build(catalogue, sets.view());
    const auto *drama = index.category(QStringLiteral("剧情"));
    QVERIFY(drama);
    QList<int> ids;
    for (const auto &e : *drama)
        ids << e.id;
    // Film 1 is an entry as well: the index serves all films of the category, and leaving out the
    // film itself is the task of the choice.
    QCOMPARE(ids, (QList<int>{1, 11, 12, 13, 14, 16, 17, 18, 19, 20}));
    // The id list was filled in entry order, so a position in it is also the position of the
    // entry.
    const auto &e19 = drama->at(ids.indexOf(19));
    QCOMPARE(e19.popularity, 4);
    QCOMPARE(e19.rating, 8.9);
    QCOMPARE(e19.released, 0); // unreadable date: the oldest possible
    // A category without films gives a null pointer, so callers must test the result before they
    // use it.
    QVERIFY(!index.category(QStringLiteral("恐怖")));
}

void TestRelated::relatedListRows()
{
    CListCtrlData related(1001);
    addFilmListColumns(related, true);
    FilmRecord f =
        filmFromLine(QStringLiteral("500|动作|Heat|盗火线|8.3|70|1995-12-15|9.1|1080P|中英|2011-01-01||501|3|1"));
    // All three flags are set on purpose: in the film list they would change the look of the row,
    // and the colour loop at the end shows that they do not here.
    f.selected = 1;
    f.watched = 1;
    f.highlighted = 1;
    int hookCalls = 0;
    related.SetItemCheckHook([&](int, TickNotify) { ++hookCalls; });

    const int row = addRelatedRow(related, f);
    QCOMPARE(row, 0);
    QCOMPARE(related.GetItemText(row, FilmColumn::Tick), QStringLiteral("1"));
    QCOMPARE(related.GetItemText(row, FilmColumn::ChineseName), QStringLiteral("盗火线"));
    // The size 9.1 is padded to two digits before the point.
    QCOMPARE(related.GetItemText(row, FilmColumn::Size), QStringLiteral("09.1"));
    QCOMPARE(related.GetItemText(row, FilmColumn::UpdateDate), QStringLiteral("2011-01-01"));
    QCOMPARE(related.GetCell(row, FilmColumn::ChineseName)->image, FilmCellImage::FlaggedFilm);
    quint32 data = 0;
    QVERIFY(related.GetItemData(row, &data));
    QCOMPARE(data, 500u);
    QCOMPARE(hookCalls, 1); // the hook ran while the row had no film yet
    // No watched, ticked or highlighted look: only the title colour.
    for (int c = 0; c < FilmColumn::Count; ++c) {
        const ListCell *cell = related.GetCell(row, c);
        QCOMPARE(cell->background, Rgb(255, 255, 255));
        QCOMPARE(cell->textColour, c == FilmColumn::ChineseName ? FilmLook::TitleText : Rgb(0, 0, 0));
    }
}

void TestRelated::choosingFillsOrHidesTheList()
{
    const FilmCatalogue catalogue = dramaCatalogue("30");
    CListCtrlData related(1001);
    addFilmListColumns(related, true);
    RelatedFilmIndex index;
    Sets sets;

    // Switch off: nothing happens, not even the index.
    related.AddItem();
    // With the switch off the call returns before it touches the list: the old row stays and no
    // index is built.
    QCOMPARE(chooseRelatedFilms(related, index, 1, catalogue, sets.view(), false), RelatedListChange::None);
    QCOMPARE(related.GetItemCount(), 1);
    QVERIFY(!index.isBuilt());

    QCOMPARE(chooseRelatedFilms(related, index, 1, catalogue, sets.view(), true), RelatedListChange::Show);
    QCOMPARE(rowsOf(related), (std::set<int>{11, 12, 13, 14, 19, 30}));
    QList<int> order;
    for (int r = 0; r < related.GetItemCount(); ++r) {
        quint32 d = 0;
        related.GetItemData(r, &d);
        order << int(d);
    }
    // Rows follow ascending ids and not the passes, so the film's own related id 30 stands last
    // although it was chosen first.
    QCOMPARE(order, (QList<int>{11, 12, 13, 14, 19, 30}));

    // A comedy whose category holds nothing else: empty list, hidden.
    sets.selected = {31, 32};
    // 31 and 32 are excluded now and 30 is the film itself, so no candidate is left even though
    // the index knows all three.
    QCOMPARE(chooseRelatedFilms(related, index, 30, catalogue, sets.view(), true), RelatedListChange::Hide);
    QCOMPARE(related.GetItemCount(), 0);

    // An unknown film empties the list and leaves the layout alone.
    related.AddItem();
    // The empty list does not lead to Hide here. None tells the caller to keep the layout, which
    // is a different answer from finding no related films.
    QCOMPARE(chooseRelatedFilms(related, index, 777, catalogue, sets.view(), true), RelatedListChange::None);
    QCOMPARE(related.GetItemCount(), 0);
}

void TestRelated::filmSelection_data()
{
    QTest::addColumn<bool>("switchOn");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("relatedRows");

    // The enum values go through the table as plain ints, which need no meta type of their own.
    const int none = int(RelatedListChange::None);
    const int show = int(RelatedListChange::Show);
    const int hide = int(RelatedListChange::Hide);
    // Only a click on the tick box of a film that is not yet selected asks for related films; the
    // three old rows give way to six.
    QTest::newRow("tick box of an unticked film") << true << 0 << 0 << false << show << 6;
    // Hiding leaves the old rows in the list, hence still three.
    QTest::newRow("title of a film") << true << 0 << 2 << false << hide << 3;
    QTest::newRow("tick box of a ticked film") << true << 0 << 0 << true << hide << 3;
    QTest::newRow("switch off") << false << 0 << 0 << false << none << 3;
    // Without a row there is no film to look up, so the list is emptied as for an unknown film and
    // the layout stays.
    QTest::newRow("no row") << true << -1 << 0 << false << none << 0;
}

void TestRelated::filmSelection()
{
    QFETCH(bool, switchOn);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, ticked);
    QFETCH(int, change);
    QFETCH(int, relatedRows);

    const FilmCatalogue catalogue = dramaCatalogue();
    CListCtrlData films(1000), related(1001);
    addFilmListColumns(films, false);
    addFilmListColumns(related, true);
    addFilmRow(films, *catalogue.find(1), false);
    for (int i = 0; i < 3; ++i)
        related.AddItem(); // whatever the list showed before
    Sets sets;
    // Whether the film counts as ticked is decided by the selection set; its tick cell in the list
    // stays unticked in this test.
    if (ticked)
        sets.selected = {1};
    RelatedFilmIndex index;

    ListNotifyInfo info;
    info.controlId = 1000;
    info.code = LN_SELCHANGED;
    info.row = row;
    info.column = column;
    QCOMPARE(int(onFilmSelectionChanged(info, films, related, index, catalogue, sets.view(), switchOn)), change);
    QCOMPARE(related.GetItemCount(), relatedRows);
}

void TestRelated::tickingARelatedFilm()
{
    FilmCatalogue catalogue = dramaCatalogue();
    CListCtrlData films(1000), related(1001);
    addFilmListColumns(films, false);
    addFilmListColumns(related, true);
    for (const auto &[id, f] : catalogue)
        addFilmRow(films, f, false);
    std::set<int> selected;
    QList<QPair<int, int>> filmTicks, relatedTicks;
    // Plays the window's part: a tick in the film list puts the film into the selection. The
    // second call at the end depends on this, because it is refused only when the set holds film
    // 14.
    films.SetItemCheckHook([&](int row, TickNotify notify) {
        quint32 d = 0;
        films.GetItemData(row, &d);
        filmTicks.append({int(d), int(notify)});
        selected.insert(int(d));
    });
    related.SetItemCheckHook([&](int row, TickNotify notify) {
        quint32 d = 0;
        related.GetItemData(row, &d);
        relatedTicks.append({int(d), int(notify)});
    });
    addRelatedRow(related, *catalogue.find(13));
    addRelatedRow(related, *catalogue.find(14));
    // Adding rows already ran the hook, before the rows had their films, so those entries are
    // dropped.
    relatedTicks.clear();

    ListNotifyInfo info;
    info.controlId = 1001;
    info.code = LN_SELCHANGED;
    info.row = 1;
    info.column = 0;
    QVERIFY(onRelatedSelectionChanged(info, related, films, selected));

    const int filmRow = 4; // films 1, 11, 12, 13, 14 ...
    QCOMPARE(films.GetItemText(filmRow, FilmColumn::Tick), QStringLiteral("1"));
    // The film list reports its tick with notify value 1 and the related list with 0. The
    // selection is thus changed from one side and the film is not counted twice.
    QCOMPARE(filmTicks, (QList<QPair<int, int>>{{14, 1}}));
    QCOMPARE(related.GetItemText(1, FilmColumn::Tick), QStringLiteral("1"));
    QCOMPARE(relatedTicks, (QList<QPair<int, int>>{{14, 0}}));
    // Once the film is selected its related tick turns read-only, so a click can no longer take it
    // away from this list.
    QVERIFY(related.EffectiveFlags(1, FilmColumn::Tick) & CellFlag::ReadOnly);
    QCOMPARE(related.ClickCell(1, FilmColumn::Tick), CListCtrlData::ClickResult::ReadOnly);
    // the other related row is untouched
    QCOMPARE(related.GetItemText(0, FilmColumn::Tick), QStringLiteral("0"));
    QVERIFY(!(related.EffectiveFlags(0, FilmColumn::Tick) & CellFlag::ReadOnly));

    // Once in the order, selecting it again changes nothing.
    QVERIFY(!onRelatedSelectionChanged(info, related, films, selected));
    QCOMPARE(filmTicks.size(), 1);
}

void TestRelated::relatedSelectionThatTicksNothing_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("inFilmList");

    QTest::newRow("title clicked") << 0 << 2 << true;
    QTest::newRow("film not in the film list") << 0 << 0 << false;
    QTest::newRow("row does not exist") << 9 << 0 << true;
    QTest::newRow("no row") << -1 << 0 << true;
}

void TestRelated::relatedSelectionThatTicksNothing()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, inFilmList);

    const FilmCatalogue catalogue = dramaCatalogue();
    CListCtrlData films(1000), related(1001);
    addFilmListColumns(films, false);
    addFilmListColumns(related, true);
    // Film 12 takes the place of 13 in one case, so the related film has no row that could be
    // ticked.
    addFilmRow(films, *catalogue.find(inFilmList ? 13 : 12), false);
    addRelatedRow(related, *catalogue.find(13));
    int ticks = 0;
    films.SetItemCheckHook([&](int, TickNotify) { ++ticks; });
    const int before = ticks;

    ListNotifyInfo info;
    info.row = row;
    info.column = column;
    // The selection passed in is empty, so the refusal cannot come from the film being selected
    // already.
    QVERIFY(!onRelatedSelectionChanged(info, related, films, {}));
    QCOMPARE(ticks, before);
    QCOMPARE(films.GetItemText(0, FilmColumn::Tick), QStringLiteral("0"));
    QCOMPARE(related.GetItemText(0, FilmColumn::Tick), QStringLiteral("0"));
}

CORVALA_TEST_CLASS(TestRelated)

#include "test_related.moc"
