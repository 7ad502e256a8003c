/*
 * Checks how film records become rows of a list control: which columns, texts, icons and colours
 * they get, what a screen reader is told, and how ticking, sorting, link clicks and marking as
 * watched change them. Tests work on in-memory lists: rows are added from records, one operation
 * is applied, and the result is read back through the list's getters. The item data of a row holds
 * the film's id, which ties it to the catalogue. Where a test needs the tick rule, its hook goes
 * in before the rows, so that ticks reported while adding would show up. The last two tests
 * compare rows that read from the catalogue with rows that own their cells.
 */
#include "core/listviews/film_list_view.h"
#include "support/test_runner.h"

#include "core/catalogue/film_record.h"
#include "support/film_records.h"

#include <QtTest>

using namespace corvala;
using namespace corvala::testing;

namespace {

// Written out as numbers so that the expected looks do not come from the painting code under test.
// A normal or highlighted row must have this background in each film column.
const Rgb kWindow{255, 255, 255};
const Rgb kWindowText{0, 0, 0};

// The two colours of one cell, kept together because a look matches only when both agree.
struct Look {
    Rgb background;
    Rgb text;
};

Look lookOf(const CListCtrlData &list, int row, int column)
{
    const ListCell *cell = list.GetCell(row, column);
    // GetCell can return null, so the colours are filled with -1 here and callers can compare or
    // print the result without a check of their own.
    if (!cell)
        return {Rgb(-1, -1, -1), Rgb(-1, -1, -1)};
    return {cell->background, cell->textColour};
}

// The look expected in a cell for a named row look.
Look expected(const QString &name, int column)
{
    // The order of the branches matters. Ticked and watched colour the whole row, so they are
    // settled before the column is looked at.
    if (name == u"ticked")
        return {FilmLook::TickedBackground, FilmLook::TickedText};
    if (name == u"watched")
        return {FilmLook::WatchedBackground, FilmLook::WatchedText};
    // A highlight changes the text of the two name columns alone. For "highlighted", the category
    // column falls through to black on white, exactly as in a normal row.
    if (name == u"highlighted" && (column == FilmColumn::ChineseName || column == FilmColumn::EnglishName))
        return {kWindow, FilmLook::HighlightedText};
    // Even a normal row has a title colour of its own here. A highlighted title has already
    // returned above, so this line serves "normal" and names not handled earlier.
    if (column == FilmColumn::ChineseName)
        return {kWindow, FilmLook::TitleText};
    return {kWindow, kWindowText};
}

// Gives the failure message for look checks, since rowHasLook answers only yes or no. A normal
// category cell prints as "[1: 255,255,255 / 0,0,0]", background before text, and the spoken
// description closes the line.
QString describeRow(const CListCtrlData &list, int row)
{
    QString s;
    for (int c = 0; c < list.GetColumnCount(); ++c) {
        const Look l = lookOf(list, row, c);
        s += QStringLiteral("[%1: %2,%3,%4 / %5,%6,%7] ")
                 .arg(c)
                 .arg(int(l.background.r))
                 .arg(int(l.background.g))
                 .arg(int(l.background.b))
                 .arg(int(l.text.r))
                 .arg(int(l.text.g))
                 .arg(int(l.text.b));
    }
    return s + QStringLiteral("description \"%1\"").arg(list.RowDescription(row));
}

// What the row tells a screen reader in place of its colours.
QString spokenLook(const QString &name)
{
    if (name == u"ticked")
        return QStringLiteral("已选中");
    if (name == u"watched")
        return QStringLiteral("已看过");
    if (name == u"highlighted")
        return QStringLiteral("热门推荐");
    // A normal row says nothing. Qt treats a null and an empty string as equal, so either one from
    // RowDescription matches this.
    return QString();
}

// Compares both colours in each film column and then the spoken description. A repaint that
// changes the colours but leaves the old description behind therefore still fails.
bool rowHasLook(const CListCtrlData &list, int row, const QString &name)
{
    for (int c = 0; c < FilmColumn::Count; ++c) {
        const Look want = expected(name, c);
        const Look got = lookOf(list, row, c);
        if (!(got.background == want.background && got.text == want.text))
            return false;
    }
    return list.RowDescription(row) == spokenLook(name);
}

// The part of the order's tick rule the rows depend on: bound films follow
// their tick box, leave the selected set when unticked and are repainted.
struct TickRuleStandIn {
    // Both are references, so the list and the catalogue must outlive this object. The order of
    // the four members also matters, because tests fill them by position in braces.
    CListCtrlData &list;
    FilmCatalogue &catalogue;
    // Holds film ids, not row numbers, so sorting or deleting rows does not upset it.
    std::set<int> selected;
    // The notify value is stored as an int so that a test can compare the log with plain pairs
    // such as {2, 0}.
    QList<QPair<int, int>> calls; // (row, notify) of bound rows

    void install()
    {
        // The hook captures this object's address. Once installed, the object must stay where it
        // is for as long as the list may report ticks.
        list.SetItemCheckHook([this](int row, TickNotify notify) {
            quint32 data = 0;
            // A row without item data belongs to no film, and one whose id is not in the catalogue
            // is ignored below as well. Both leave before the log is written, so the log speaks
            // for bound rows alone.
            if (!list.GetItemData(row, &data))
                return;
            FilmRecord *f = catalogue.find(int(data));
            if (!f)
                return;
            calls.append({row, int(notify)});
            // The state is read back from the tick cell, which relies on the list having stored
            // the new text before it calls the hook. Any positive number counts as ticked; text
            // that is no number converts to 0 and counts as unticked.
            const bool ticked = list.GetItemText(row, 0).toInt() > 0;
            f->selected = ticked ? 1 : 0;
            if (ticked)
                selected.insert(f->id);
            else
                selected.erase(f->id);
            // The watched state goes along because an unticked row has to fall back to the watched
            // look if the film was watched. The highlight is not passed, so an unticked
            // highlighted film ends up normal.
            paintFilmRowAfterTick(list, row, ticked, f->watched != 0);
        });
    }
};

// Everything the list's interface tells about its rows: per cell the text,
// image, kind, flags, font and colours as GetCell gives them, the effective
// kind and flags, GetItemText; per row its data, tip, look and what a screen
// reader is told; then the highlighted rows.
QStringList dumpRows(const CListCtrlData &list)
{
    // Writes a colour with dots, such as 255.255.255, which keeps it apart from the slashes
    // between the fields of a cell.
    auto rgb = [](const Rgb &c) { return QStringLiteral("%1.%2.%3").arg(int(c.r)).arg(int(c.g)).arg(int(c.b)); };
    QStringList out;
    for (int r = 0; r < list.GetItemCount(); ++r) {
        // The look number and the spoken description are both in the line, so two rows with equal
        // colours but a different recorded look still give different dumps.
        QString line = QStringLiteral("%1|%2|%3|%4")
                           .arg(list.GetRow(r)->data)
                           .arg(list.GetRow(r)->tip)
                           .arg(list.GetItemLook(r))
                           .arg(list.RowDescription(r));
        for (int c = 0; c < list.GetColumnCount(); ++c) {
            const ListCell *cell = list.GetCell(r, c);
            // A missing cell is written down rather than skipped, so the cells after it keep their
            // place in the line and a list that lacks a cell differs from one that has it.
            if (!cell) {
                line += QStringLiteral("|none");
                continue;
            }
            // Kind and flags appear twice, as stored in the cell and as the list reports them in
            // effect, so a difference in either one shows.
            line += QStringLiteral("|%1/%2/%3/%4/%5/%6/%7/%8/%9")
                        .arg(cell->text)
                        .arg(cell->image)
                        .arg(int(cell->kind))
                        .arg(cell->flags)
                        .arg(cell->font)
                        .arg(rgb(cell->background), rgb(cell->textColour))
                        .arg(int(list.EffectiveKind(r, c)))
                        .arg(list.EffectiveFlags(r, c));
            // GetCell and GetItemText are two ways to the same text. The marker makes a
            // disagreement between them visible in the dump without printing the text twice.
            if (list.GetItemText(r, c) != cell->text)
                line += QStringLiteral("(GetItemText differs)");
        }
        out << line;
    }
    QStringList selected;
    // The selection is an ordered set, so the row numbers come out ascending and the joined text
    // does not depend on the order in which rows were selected.
    for (int r : list.GetSelectedItems())
        selected << QString::number(r);
    out << QStringLiteral("highlighted rows: ") + selected.join(u',');
    return out;
}

// Runs one step of a script ("tick ROW STATE", "click ROW COLUMN", "space
// ROW", "paint LOOK ROW", "sort COLUMN", "refill ROW ID", "text ROW COLUMN
// TEXT", "delete ROW") on a film list.
void runStep(CListCtrlData &list, const FilmCatalogue &catalogue, const QString &step, bool browsing)
{
    // The step is cut at each space, so the text of a "text" step cannot contain one: "text 1 3
    // 手写" gives exactly four words. A missing number reads as 0, because value() returns an empty
    // string past the end.
    const QStringList w = step.split(u' ');
    const auto n = [&](int i) { return w.value(i).toInt(); };
    if (w[0] == u"tick")
        list.SetItemCheck(n(1), FilmColumn::Tick, n(2), TickNotify::User);
    else if (w[0] == u"click")
        list.ClickCell(n(1), n(2));
    else if (w[0] == u"space") {
        // ToggleFocusCell takes no row, so the row is selected first, with column 0, the tick
        // column. This step therefore also changes the highlighted rows in the dump.
        list.SelectRow(n(1), 0, false, false);
        list.ToggleFocusCell();
    } else if (w[0] == u"paint" && w[1] == u"normal")
        paintFilmRowNormal(list, n(2));
    else if (w[0] == u"paint" && w[1] == u"watched")
        paintFilmRowWatched(list, n(2));
    else if (w[0] == u"paint" && w[1] == u"ticked")
        paintFilmRowTicked(list, n(2));
    else if (w[0] == u"paint" && w[1] == u"highlighted")
        paintFilmRowHighlighted(list, n(2));
    else if (w[0] == u"sort")
        list.SortItems(n(1));
    else if (w[0] == u"refill")
        refillFilmRow(list, n(1), *catalogue.find(n(2)), browsing);
    else if (w[0] == u"text")
        list.SetItemText(n(1), n(2), w.value(3));
    else if (w[0] == u"delete")
        list.DeleteItem(n(1));
    else
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot of the same name without the ending. A new column in a _data slot needs a QFETCH of
// the same name and type in its partner. Tests build their own lists, so none depends on what
// another left behind. As the class with Q_OBJECT is defined in a .cpp, its .moc must be included
// after it.
class TestFilmList : public QObject {
    Q_OBJECT

private slots:
    void columnsOfBothLists();
    void noColumnsWithoutCellImages();
    void rowCellsFromARecord();
    void rowLooks_data();
    void rowLooks();
    void invisibleFilmGetsNoRow();
    void refilledRowTakesTheNewLook_data();
    void refilledRowTakesTheNewLook();
    void tickingRepaints_data();
    void tickingRepaints();
    void rebuildSortsNewestFirst();
    void headerSortKeys_data();
    void headerSortKeys();
    void linkClick_data();
    void linkClick();
    void markWatchedDeletesRowsInStartOrder();
    void markWatchedKeepsRowsWhenShown();
    void markWatchedUpdatesTheSets();
    void markUnwatched_data();
    void markUnwatched();
    void rowsWithoutCellsReadAsRowsWithCells_data();
    void rowsWithoutCellsReadAsRowsWithCells();
    void rowsWithoutCellsReadTheRecordWhenShown();
};

void TestFilmList::columnsOfBothLists()
{
    CListCtrlData films(1000);
    CListCtrlData related(1001);
    // Switched off first so that the check after the setup proves that setUpFilmLists switches it
    // on, rather than finding it on by default.
    films.SetCustomLook(false);
    QVERIFY(setUpFilmLists(films, related, true));
    QVERIFY(films.CustomLook());

    // Position in the list below is the column number, so a new column has to be inserted at its
    // place here and the count of 11 raised with it.
    struct Want {
        QString title;
        int width;
        int image;
        bool fixed;
        CellKind kind;
    };
    const QList<Want> want = {
        {"", 21, 2, true, CellKind::Check},
        {QStringLiteral("类别"), 45, -1, false, CellKind::Text},
        {QStringLiteral("中文名 (单击可排序)"), 180, 7, false, CellKind::Link},
        {QStringLiteral("英文名"), 80, -1, false, CellKind::Text},
        {QStringLiteral("上映日期"), 100, -1, false, CellKind::Text},
        {"IMDB", 55, -1, false, CellKind::Text},
        {QStringLiteral("人气"), 80, -1, false, CellKind::Progress},
        {QStringLiteral("容量(G)"), 65, -1, false, CellKind::Text},
        {QStringLiteral("格式"), 160, -1, false, CellKind::Text},
        {QStringLiteral("字幕"), 50, -1, false, CellKind::Text},
        {QStringLiteral("更新日期"), 100, -1, false, CellKind::Text},
    };
    for (CListCtrlData *list : {&films, &related}) {
        QCOMPARE(list->GetColumnCount(), 11);
        for (int i = 0; i < want.size(); ++i) {
            const ListColumn *c = list->GetColumn(i);
            QVERIFY(c);
            // The two lists share one table and differ in a single title: only the film list tells
            // the user that clicking the Chinese name sorts.
            QString title = want[i].title;
            if (list == &related && i == 2)
                title = QStringLiteral("中文名");
            QCOMPARE(c->title, title);
            QCOMPARE(c->width, want[i].width);
            QCOMPARE(c->image, want[i].image);
            QCOMPARE(c->fixedWidth, want[i].fixed);
            QCOMPARE(c->kind, want[i].kind);
        }
        // the empty-titled tick column is centred
        QVERIFY(list->GetColumn(0)->flags & CellFlag::Centre);
    }

    // Setting up again does not add a second set of columns.
    setUpFilmLists(films, related, true);
    QCOMPARE(films.GetColumnCount(), 11);
}

// With the last argument false, setup reports failure and leaves both lists without columns. The
// row added afterwards still gets index 0, so callers need not treat this case separately when
// adding films.
void TestFilmList::noColumnsWithoutCellImages()
{
    CListCtrlData films(1000);
    CListCtrlData related(1001);
    QVERIFY(!setUpFilmLists(films, related, false));
    QCOMPARE(films.GetColumnCount(), 0);
    QCOMPARE(related.GetColumnCount(), 0);
    // Rows can still be added; they just have nothing to show.
    const FilmRecord f = film(5, QStringLiteral("动作"));
    QCOMPARE(addFilmRow(films, f, false), 0);
    QCOMPARE(films.GetItemText(0, FilmColumn::ChineseName), QString());
}

void TestFilmList::rowCellsFromARecord()
{
    CListCtrlData list(1000);
    addFilmListColumns(list, false);
    // The record has the English name before the Chinese one, while the columns show the Chinese
    // name first, so swapped name fields would be caught here.
    const FilmRecord inception = filmFromLine(
        QStringLiteral("10231|科幻|Inception|盗梦空间|8.8|95|2010-07-16|4.37|1080P MKV DTS-HD 国英双语|中英|2011-03-02|"
                       "x|10232,10233|0|3"));
    const FilmRecord unnamed =
        filmFromLine(QStringLiteral("10240|纪录片||地球脉动|9.5|40|2006/3/5|12.5|720P MKV|中文|2011-04-01|||7|2"));

    QCOMPARE(addFilmRow(list, inception, false), 0);
    QCOMPARE(addFilmRow(list, unnamed, false), 1);

    // The size is the one text changed on its way to the cell: 4.37 becomes 04.37. In the sizes
    // used by these tests, texts shorter than five characters gain one leading zero, such as 9.1
    // to 09.1 and 12.5 to 012.5, while 25.36 stays as it is.
    const QStringList want0 = {"0",
                               QStringLiteral("科幻"),
                               QStringLiteral("盗梦空间"),
                               "Inception",
                               "2010-07-16",
                               "8.8",
                               "95",
                               "04.37",
                               QStringLiteral("1080P MKV DTS-HD 国英双语"),
                               QStringLiteral("中英"),
                               "2011-03-02"};
    for (int c = 0; c < FilmColumn::Count; ++c)
        QCOMPARE(list.GetItemText(0, c), want0[c]);
    // An empty English name is shown as one space, not as an empty text.
    QCOMPARE(list.GetItemText(1, FilmColumn::EnglishName), QStringLiteral(" "));
    QCOMPARE(list.GetItemText(1, FilmColumn::Size), QStringLiteral("012.5"));

    // The id is what the link click, the tick rule and the watched toggle use to get from a row
    // back to its film, so it is checked apart from the visible texts.
    quint32 data = 0;
    QVERIFY(list.GetItemData(0, &data));
    QCOMPARE(data, 10231u);
    QVERIFY(list.GetItemData(1, &data));
    QCOMPARE(data, 10240u);

    // The title is a link with a film icon; a flagged film gets the second icon.
    QCOMPARE(list.EffectiveKind(0, FilmColumn::ChineseName), CellKind::Link);
    QCOMPARE(list.EffectiveKind(0, FilmColumn::Tick), CellKind::Check);
    QCOMPARE(list.EffectiveKind(0, FilmColumn::Popularity), CellKind::Progress);
    QCOMPARE(list.GetCell(0, FilmColumn::ChineseName)->image, FilmCellImage::Film);
    QCOMPARE(list.GetCell(1, FilmColumn::ChineseName)->image, FilmCellImage::FlaggedFilm);
    QCOMPARE(list.GetCell(0, FilmColumn::Tick)->image, -1);
    QCOMPARE(list.GetCell(0, FilmColumn::Category)->image, -1);
}

// The rows fix the precedence of looks: ticked beats watched, and watched beats highlighted. A
// film with all three flags must therefore look ticked, and one with the first two watched.
void TestFilmList::rowLooks_data()
{
    QTest::addColumn<int>("highlighted");
    QTest::addColumn<int>("watched");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("browsing");
    QTest::addColumn<QString>("look");

    QTest::newRow("plain") << 0 << 0 << 0 << false << "normal";
    QTest::newRow("highlighted") << 1 << 0 << 0 << false << "highlighted";
    QTest::newRow("watched") << 0 << 1 << 0 << false << "watched";
    QTest::newRow("highlighted and watched") << 1 << 1 << 0 << false << "watched";
    QTest::newRow("ticked") << 0 << 0 << 1 << false << "ticked";
    QTest::newRow("ticked wins over watched") << 1 << 1 << 1 << false << "ticked";
    QTest::newRow("browsing an order") << 0 << 0 << 1 << true << "ticked";
}

void TestFilmList::rowLooks()
{
    QFETCH(int, highlighted);
    QFETCH(int, watched);
    QFETCH(int, selected);
    QFETCH(bool, browsing);
    QFETCH(QString, look);

    CListCtrlData list(1000);
    addFilmListColumns(list, false);
    FilmCatalogue catalogue;
    FilmRecord f = film(42, QStringLiteral("剧情"));
    f.highlighted = highlighted;
    f.watched = watched;
    f.selected = selected;
    catalogue.insert(f);
    TickRuleStandIn rule{list, catalogue, {}, {}};
    rule.install();

    const int row = addFilmRow(list, f, browsing);
    QCOMPARE(row, 0);
    QVERIFY2(rowHasLook(list, row, look), qPrintable(describeRow(list, row)));
    QCOMPARE(list.GetItemText(row, FilmColumn::Tick), selected ? QString("1") : QString("0"));
    // Setting the tick while adding the row must not reach the order.
    QVERIFY(rule.calls.isEmpty());
    QVERIFY(rule.selected.empty());
    // The tick box is read-only exactly while an order is browsed. The comparison covers both
    // directions, so a box locked in the ordinary list fails too.
    const bool readOnly = list.EffectiveFlags(row, FilmColumn::Tick) & CellFlag::ReadOnly;
    QCOMPARE(readOnly, browsing);
    QCOMPARE(list.EffectiveKind(row, FilmColumn::Tick), CellKind::Check);
}

void TestFilmList::invisibleFilmGetsNoRow()
{
    CListCtrlData list(1000);
    addFilmListColumns(list, false);
    FilmRecord f = film(7, QStringLiteral("动作"));
    // The refusal is visible in two ways: -1 in place of a row index, and a list that stays empty.
    f.visible = 0;
    QCOMPARE(addFilmRow(list, f, false), -1);
    QCOMPARE(list.GetItemCount(), 0);
}

void TestFilmList::refilledRowTakesTheNewLook_data()
{
    QTest::addColumn<int>("oldFlags"); // 1 highlighted, 2 watched, 4 ticked
    QTest::addColumn<int>("newFlags");
    QTest::addColumn<QString>("look");

    // A rebuild reuses rows: nothing of the film the row showed before may
    // stay, neither its colours nor what the row tells a screen reader.
    QTest::newRow("ticked row shows a plain film") << 4 << 0 << "normal";
    QTest::newRow("watched row shows a highlighted film") << 2 << 1 << "highlighted";
    QTest::newRow("plain row shows a watched film") << 0 << 2 << "watched";
}

void TestFilmList::refilledRowTakesTheNewLook()
{
    QFETCH(int, oldFlags);
    QFETCH(int, newFlags);
    QFETCH(QString, look);

    CListCtrlData list(1000);
    addFilmListColumns(list, false);
    // Spreads the bits over the record's three fields: 4 gives a film that is only ticked, 2 one
    // that is only watched, and 0 a plain one.
    auto flagged = [](int id, int flags) {
        FilmRecord f = film(id, QStringLiteral("剧情"));
        f.highlighted = flags & 1 ? 1 : 0;
        f.watched = flags & 2 ? 1 : 0;
        f.selected = flags & 4 ? 1 : 0;
        return f;
    };
    const int row = addFilmRow(list, flagged(5, oldFlags), false);
    // The second film has another id as well as other flags, as in a rebuild. The row keeps its
    // place, so the returned index equals the one passed in.
    QCOMPARE(refillFilmRow(list, row, flagged(6, newFlags), false), row);
    QVERIFY2(rowHasLook(list, row, look), qPrintable(describeRow(list, row)));
}

void TestFilmList::tickingRepaints_data()
{
    QTest::addColumn<int>("highlighted");
    QTest::addColumn<int>("watched");
    QTest::addColumn<QString>("afterUntick");

    QTest::newRow("watched, highlighted") << 1 << 1 << "watched";
    QTest::newRow("not watched") << 0 << 0 << "normal";
    // The highlight look only comes back with the next rebuild.
    QTest::newRow("highlighted, not watched") << 1 << 0 << "normal";
}

void TestFilmList::tickingRepaints()
{
    QFETCH(int, highlighted);
    QFETCH(int, watched);
    QFETCH(QString, afterUntick);

    CListCtrlData list(1000);
    addFilmListColumns(list, false);
    FilmCatalogue catalogue;
    FilmRecord f = film(9, QStringLiteral("喜剧"));
    f.highlighted = highlighted;
    f.watched = watched;
    f.selected = 1;
    catalogue.insert(f);
    TickRuleStandIn rule{list, catalogue, {9}, {}};
    rule.install();

    const int row = addFilmRow(list, f, false);
    QVERIFY(rowHasLook(list, row, "ticked"));
    // No paint function is called here. The tick reaches the hook, the hook repaints, and the look
    // that comes back depends on the watched flag it finds in the record.
    QVERIFY(list.SetItemCheck(row, FilmColumn::Tick, 0, TickNotify::User));
    QVERIFY2(rowHasLook(list, row, afterUntick), qPrintable(describeRow(list, row)));
    QVERIFY(list.SetItemCheck(row, FilmColumn::Tick, 1, TickNotify::User));
    QVERIFY(rowHasLook(list, row, "ticked"));
}

void TestFilmList::rebuildSortsNewestFirst()
{
    CListCtrlData list(1000);
    addFilmListColumns(list, false);
    // Year-first dates with padded months and days sort the same as text and as time, so plain
    // text order gives 2012-11-30 before 2012-02-01.
    const QStringList dates = {"2011-03-02", "2012-11-30", "2010-01-15", "2012-02-01"};
    for (int i = 0; i < dates.size(); ++i) {
        FilmRecord f = film(i + 1, QStringLiteral("动作"));
        f.setUpdateDate(dates[i]);
        addFilmRow(list, f, false);
    }
    // A row is selected beforehand so that the check for an empty selection shows that the sort
    // cleared it.
    list.AddToSelection(1);
    // Whatever the list was sorted by before, a rebuild leaves it newest first.
    list.SetSortState(FilmColumn::UpdateDate, false);
    sortFilmListNewestFirst(list);
    QStringList got;
    for (int r = 0; r < list.GetItemCount(); ++r)
        got << list.GetItemText(r, FilmColumn::UpdateDate);
    QCOMPARE(got, (QStringList{"2012-11-30", "2012-02-01", "2011-03-02", "2010-01-15"}));
    QVERIFY(list.GetSelectedItems().empty());
    // A second click on a header reverses the order, as the header test shows. This function must
    // not behave that way: calling it again has to leave the newest film on top.
    sortFilmListNewestFirst(list);
    QCOMPARE(list.GetItemText(0, FilmColumn::UpdateDate), QStringLiteral("2012-11-30"));
}

// Sizes are compared as text, which is why the leading zero matters: without it, 9.1 would come
// after 25.36. Titles follow their code units, 爱 U+7231, 阿 U+963F, 霸 U+9738, and not their
// pronunciation, which would put 阿 first.
void TestFilmList::headerSortKeys_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("texts");

    // Films: 1 ticked, 4.37 GB, 阿; 2 unticked, 25.36 GB, 霸; 3 ticked, 9.1 GB, 爱.
    QTest::newRow("tick box: unticked first") << int(FilmColumn::Tick) << 1 << QStringList{"0", "1", "1"};
    QTest::newRow("padded sizes as text") << int(FilmColumn::Size) << 1 << QStringList{"04.37", "09.1", "25.36"};
    QTest::newRow("sizes descending") << int(FilmColumn::Size) << 2 << QStringList{"25.36", "09.1", "04.37"};
    QTest::newRow("title by code unit") << int(FilmColumn::ChineseName) << 1
                                        << QStringList{QStringLiteral("爱"), QStringLiteral("阿"),
                                                       QStringLiteral("霸")};
    QTest::newRow("title reversed") << int(FilmColumn::ChineseName) << 2
                                    << QStringList{QStringLiteral("霸"), QStringLiteral("阿"), QStringLiteral("爱")};
}

void TestFilmList::headerSortKeys()
{
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QStringList, texts);

    CListCtrlData list(1000);
    addFilmListColumns(list, false);
    const QStringList lines = {
        QStringLiteral("1|动作|A|阿|7.0|50|2010-01-01|4.37|x|y|2011-01-01|||0|1"),
        QStringLiteral("2|动作|B|霸|7.0|50|2010-01-01|25.36|x|y|2011-01-01|||0|1"),
        QStringLiteral("3|动作|C|爱|7.0|50|2010-01-01|9.1|x|y|2011-01-01|||0|1"),
    };
    for (const QString &line : lines) {
        FilmRecord f = filmFromLine(line);
        // Gives films 1 and 3 a tick and leaves film 2 without one. The two ticked rows tie, so
        // the expected texts say nothing about which of them comes first.
        f.selected = f.id != 2;
        addFilmRow(list, f, false);
    }
    list.AddToSelection(0);
    // Each call stands for one click on the header: the first sorts ascending, the second on the
    // same column reverses it.
    for (int i = 0; i < clicks; ++i)
        QVERIFY(list.SortItems(column));
    QStringList got;
    for (int r = 0; r < list.GetItemCount(); ++r) {
        got << list.GetItemText(r, column);
        // each row still carries its own film
        quint32 d = 0;
        QVERIFY(list.GetItemData(r, &d));
        // The English names are A, B and C for ids 1, 2 and 3, so id 2 must sit beside "B". A sort
        // that moved the texts but not the item data would fail here.
        QCOMPARE(list.GetItemText(r, FilmColumn::EnglishName), QString(QChar(u'A' + int(d) - 1)));
    }
    QCOMPARE(got, texts);
    QVERIFY(list.GetSelectedItems().empty());
}

// The pane opens only if three things hold: the plot is switched on, the row has a film, and that
// film is not the one already shown. With the plot off the code still moves on to the clicked
// film; with no film it keeps its old value.
void TestFilmList::linkClick_data()
{
    QTest::addColumn<bool>("showPlot");
    QTest::addColumn<int>("codeBefore");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("codeAfter");
    QTest::addColumn<bool>("openPane");

    // rows hold films 101 and 202
    QTest::newRow("new film, plot on") << true << 0 << 1 << 202 << true;
    QTest::newRow("page already shown") << true << 202 << 1 << 202 << false;
    QTest::newRow("plot off: only the code") << false << 101 << 1 << 202 << false;
    QTest::newRow("help page shown before") << true << 888 << 0 << 101 << true;
    QTest::newRow("row without film") << true << 101 << 5 << 101 << false;
    QTest::newRow("no row") << true << 101 << -1 << 101 << false;
}

void TestFilmList::linkClick()
{
    QFETCH(bool, showPlot);
    QFETCH(int, codeBefore);
    QFETCH(int, row);
    QFETCH(int, codeAfter);
    QFETCH(bool, openPane);

    CListCtrlData list(1000);
    addFilmListColumns(list, false);
    addFilmRow(list, film(101, QStringLiteral("动作")), false);
    addFilmRow(list, film(202, QStringLiteral("动作")), false);
    // Films take rows 0 and 1, so four empty rows are needed to make row 5 exist. That case then
    // tests a real row without a film, while -1 tests no row at all.
    list.AddItem();
    list.AddItem();
    list.AddItem();
    list.AddItem(); // row 5: no film bound

    int code = codeBefore;
    // Starts as true so that the last check proves the flag is cleared in each case, including
    // those where no film was found.
    bool helpShown = true;
    QCOMPARE(onFilmLinkClicked(list, row, showPlot, code, helpShown), openPane);
    QCOMPARE(code, codeAfter);
    QVERIFY(!helpShown);
}

namespace {

// Ten visible films 1..10 in rows 0..9, in the film list with its tick rule.
struct WatchedFixture {
    // Members are destroyed in reverse order, so the rule, which refers to the list and the
    // catalogue, goes before them. Keep it declared after both.
    CListCtrlData list{1000};
    FilmCatalogue catalogue;
    // Held on the heap because its hook keeps the object's address. install() runs on the final
    // object, not on the temporary it is made from.
    std::unique_ptr<TickRuleStandIn> rule;
    // Together these sets explain why a film counts as watched: byOrder holds films that were
    // ordered, marked those set by hand, and unmarked ordered films the user has set back.
    // toggleWatched changes the last two and leaves byOrder alone in these tests.
    std::set<int> byOrder, marked, unmarked;

    explicit WatchedFixture(std::initializer_list<int> watchedIds = {}, std::initializer_list<int> selectedIds = {})
    {
        addFilmListColumns(list, false);
        for (int id = 1; id <= 10; ++id) {
            FilmRecord f = film(id, QStringLiteral("动作"));
            f.watched = std::find(watchedIds.begin(), watchedIds.end(), id) != watchedIds.end();
            f.selected = std::find(selectedIds.begin(), selectedIds.end(), id) != selectedIds.end();
            catalogue.insert(f);
        }
        // The rule comes after the catalogue is filled and before rows are added. Its set takes
        // the same ids as the records' selected fields, so both start out agreeing.
        rule = std::make_unique<TickRuleStandIn>(TickRuleStandIn{list, catalogue, selectedIds, {}});
        rule->install();
        for (const auto &[id, f] : catalogue)
            addFilmRow(list, f, false);
    }

    // Reads the ids from the item data in row order, which lets a test state which films are left
    // rather than how many rows.
    QList<int> rowFilms() const
    {
        QList<int> ids;
        for (int r = 0; r < list.GetItemCount(); ++r) {
            quint32 d = 0;
            list.GetItemData(r, &d);
            ids << int(d);
        }
        return ids;
    }
    // Gives -1 once the film's row is deleted. Rows shift after a deletion, so ask again instead
    // of keeping an earlier result.
    int rowOf(int id) const { return rowFilms().indexOf(id); }
};

} // namespace

void TestFilmList::markWatchedDeletesRowsInStartOrder()
{
    WatchedFixture fx;
    // Rows 2, 5 and 7 hold films 3, 6 and 8. Once row 2 is deleted, film 6 moves up to row 4 and
    // row 5 holds film 7, so deleting by the starting numbers from the top down would remove the
    // wrong films.
    for (int r : {2, 5, 7})
        fx.list.AddToSelection(r);
    // The first flag says whether watched films stay in the list. With false, a film marked as
    // watched loses its row at once.
    const auto result =
        toggleWatched(fx.list, fx.catalogue, WatchedMode::MarkWatched, {fx.byOrder, fx.marked, fx.unmarked}, false, 0);
    QCOMPARE(result.changed, 3);
    QCOMPARE(result.deleted, 3);
    // The films that stood in rows 2, 5 and 7 are gone, nothing else.
    QCOMPARE(fx.rowFilms(), (QList<int>{1, 2, 4, 5, 7, 9, 10}));
    QVERIFY(fx.list.GetSelectedItems().empty());
    QCOMPARE(fx.marked, (std::set<int>{3, 6, 8}));
    for (int id : {3, 6, 8})
        QCOMPARE(fx.catalogue.find(id)->watched, 1);
    QCOMPARE(fx.catalogue.find(4)->watched, 0);
}

void TestFilmList::markWatchedKeepsRowsWhenShown()
{
    // Film 3 is ticked, film 6 is already watched.
    WatchedFixture fx({6}, {3});
    for (int r : {2, 5, 7})
        fx.list.AddToSelection(r);
    const auto result =
        toggleWatched(fx.list, fx.catalogue, WatchedMode::MarkWatched, {fx.byOrder, fx.marked, fx.unmarked}, true, 0);
    // Three rows are selected but only films 3 and 8 change, since film 6 is already watched. The
    // selection survives here because no row is deleted.
    QCOMPARE(result.changed, 2);
    QCOMPARE(result.deleted, 0);
    QCOMPARE(fx.list.GetItemCount(), 10);
    QCOMPARE(fx.list.GetSelectedItems(), (std::set<int>{2, 5, 7}));
    for (int r : {2, 5, 7})
        QVERIFY2(rowHasLook(fx.list, r, "watched"), qPrintable(describeRow(fx.list, r)));

    // The ticked film left the order through the tick rule, without a message.
    QCOMPARE(fx.list.GetItemText(2, FilmColumn::Tick), QStringLiteral("0"));
    QCOMPARE(fx.catalogue.find(3)->selected, 0);
    QVERIFY(fx.rule->selected.empty());
    // Exactly one entry: row 2 with notify value 0. Film 8 was not ticked, so no tick change is
    // reported for it.
    QCOMPARE(fx.rule->calls, (QList<QPair<int, int>>{{2, 0}}));
    // An already watched film is left alone and not recorded again.
    QCOMPARE(fx.marked, (std::set<int>{3, 8}));
}

void TestFilmList::markWatchedUpdatesTheSets()
{
    // Film 4 was ordered but marked unwatched; film 5 was ordered and is watched.
    WatchedFixture fx({5});
    // An ordered film that is marked watched again only has to leave unmarked, because byOrder
    // already accounts for it. Film 1 was not ordered, so it goes into marked.
    fx.byOrder = {4, 5};
    fx.unmarked = {4};
    fx.list.AddToSelection(fx.rowOf(4));
    fx.list.AddToSelection(fx.rowOf(1));
    toggleWatched(fx.list, fx.catalogue, WatchedMode::MarkWatched, {fx.byOrder, fx.marked, fx.unmarked}, true, 0);
    QCOMPARE(fx.marked, (std::set<int>{1}));
    QVERIFY(fx.unmarked.empty());
    QCOMPARE(fx.byOrder, (std::set<int>{4, 5}));
    QCOMPARE(fx.catalogue.find(4)->watched, 1);
}

// Under filter 2 a film set back to unwatched no longer belongs in the list, so films 3 and 7 lose
// their rows. Film 6 stays although it was selected too, because its state did not change.
void TestFilmList::markUnwatched_data()
{
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QList<int>>("remainingFilms");

    QTest::newRow("watched-films filter") << 2 << QList<int>{1, 2, 4, 5, 6, 8, 9, 10};
    QTest::newRow("all films") << 0 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QTest::newRow("another filter") << 5 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}

void TestFilmList::markUnwatched()
{
    QFETCH(int, filterIndex);
    QFETCH(QList<int>, remainingFilms);

    // 3 was ordered, 7 marked watched by hand and ticked, 6 not watched.
    WatchedFixture fx({3, 7}, {7});
    fx.byOrder = {3};
    fx.marked = {7};
    // Rows are looked up before the toggle, while the ten films still have theirs.
    for (int id : {3, 6, 7})
        fx.list.AddToSelection(fx.rowOf(id));

    const auto result = toggleWatched(fx.list, fx.catalogue, WatchedMode::MarkUnwatched,
                                      {fx.byOrder, fx.marked, fx.unmarked}, true, filterIndex);
    QCOMPARE(result.changed, 2);
    QCOMPARE(fx.rowFilms(), remainingFilms);
    // The way back depends on why a film was watched: ordered film 3 is entered in unmarked, while
    // film 7, marked by hand, just leaves marked. Film 7 was also ticked, and that tick has to go
    // with it.
    QCOMPARE(fx.unmarked, (std::set<int>{3}));
    QVERIFY(fx.marked.empty());
    QCOMPARE(fx.catalogue.find(3)->watched, 0);
    QCOMPARE(fx.catalogue.find(7)->watched, 0);
    QCOMPARE(fx.catalogue.find(7)->selected, 0);
    QVERIFY(fx.rule->selected.empty());
    // Under filter 2 both films have no row any more and rowOf would give -1, so their look is
    // checked for the other filters only.
    if (filterIndex != 2) {
        for (int id : {3, 7})
            QVERIFY2(rowHasLook(fx.list, fx.rowOf(id), "normal"), qPrintable(describeRow(fx.list, fx.rowOf(id))));
    }
}

// Films 11 to 15 start in rows 0 to 4. The last column names films rather than rows because steps
// may sort: after "sort 3" film 12 can be anywhere, yet it must still be the one row with cells of
// its own.
void TestFilmList::rowsWithoutCellsReadAsRowsWithCells_data()
{
    QTest::addColumn<bool>("browsing");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("filmsWithCells"); // films whose rows have cells of their own at the end

    QTest::newRow("filled") << false << QStringList{} << QList<int>{};
    QTest::newRow("filled while an order is browsed") << true << QStringList{} << QList<int>{};
    QTest::newRow("ticks by value, click and space")
        << false << QStringList{"tick 0 1", "tick 1 0", "tick 2 7", "click 3 0", "click 0 0", "space 4", "space 4"}
        << QList<int>{};
    QTest::newRow("read-only ticks do not change") << true << QStringList{"click 0 0", "space 1"} << QList<int>{};
    QTest::newRow("every look on every kind of film")
        << false
        << QStringList{"paint watched 0", "paint ticked 1", "paint normal 2", "paint highlighted 3", "paint normal 4"}
        << QList<int>{};
    QTest::newRow("sorted by each column")
        << false << QStringList{"tick 2 1", "sort 2", "sort 7", "sort 7", "sort 0", "sort 4", "sort 10"}
        << QList<int>{};
    QTest::newRow("rows made over for other films")
        << false << QStringList{"tick 0 1", "paint watched 1", "refill 0 14", "refill 1 11", "refill 4 12"}
        << QList<int>{};
    // Writing a text by hand gives the row its own cells, and painting, ticking and sorting do not
    // take them away. In the next case a refill does, so no film is listed there.
    QTest::newRow("a cell changed by hand, then painted and ticked")
        << false << QStringList{"text 1 3 手写", "paint watched 1", "tick 1 1", "paint normal 1", "click 1 0", "sort 3"}
        << QList<int>{12};
    QTest::newRow("a row given cells is made over afresh")
        << false << QStringList{"text 2 5 x", "refill 2 13"} << QList<int>{};
    // Row numbers count at the time of each step. After "delete 0" the rows hold 12, 13, 14 and
    // 15, so "delete 2" removes film 14, and the click falls on film 12, ticked at the start.
    QTest::newRow("rows deleted") << false << QStringList{"tick 1 1", "delete 0", "delete 2", "click 0 0"}
                                  << QList<int>{};
}

// A list whose rows hold no cells and read from the catalogue must answer
// every question exactly as the list of copied cells does, through every
// change the program makes to film rows.
void TestFilmList::rowsWithoutCellsReadAsRowsWithCells()
{
    QFETCH(bool, browsing);
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, filmsWithCells);

    FilmCatalogue catalogue;
    const int ids[] = {11, 12, 13, 14, 15};
    for (int id : ids) {
        // The fields vary so that a value read from the wrong film shows up: categories alternate,
        // and dates run from 2019 for film 11 down to 2015 for film 15. Of the flags, 11 is
        // watched and highlighted, 12 ticked and watched, 13 has the name flag, 14 is highlighted
        // and 15 has none.
        FilmRecord f = film(id, id % 2 ? QStringLiteral("喜剧") : QStringLiteral("动作"), 10 * id,
                            QStringLiteral("20%1-01-01").arg(30 - id));
        f.selected = id == 12 ? 1 : 0;
        f.watched = id == 11 || id == 12 ? 1 : 0;
        f.highlighted = id == 11 || id == 14 ? 1 : 0;
        f.nameCellFlag = id == 13 ? 1 : 0;
        catalogue.insert(f);
    }
    FilmRowSource source(catalogue);
    CListCtrlData withCells(1000);
    CListCtrlData sourced(1000);
    // The source must be set before rows are added, since addFilmRow gives the rows cells of their
    // own when the list has none.
    sourced.SetRowSource(&source);
    for (CListCtrlData *list : {&withCells, &sourced}) {
        addFilmListColumns(*list, false);
        // The loop variable is a reference on purpose: its address minus the start of the array is
        // the film's position, and so the expected row. With a copy the subtraction would have no
        // meaning.
        for (const int &id : ids)
            QCOMPARE(addFilmRow(*list, *catalogue.find(id), browsing), int(&id - ids));
    }
    // Makes sure the rows really have no cells before the dumps are compared; otherwise the test
    // could end up comparing copied cells with copied cells.
    for (int r = 0; r < sourced.GetItemCount(); ++r)
        QVERIFY(sourced.IsRowSourced(r) && sourced.GetRow(r)->cells.empty());
    QCOMPARE(dumpRows(sourced), dumpRows(withCells));

    // Both lists take the same step and are compared after each one, so a failure points to the
    // step that caused it. No tick hook is installed and the steps cannot change the catalogue, so
    // a tick here has to be kept by the row itself.
    for (const QString &step : steps) {
        runStep(withCells, catalogue, step, browsing);
        runStep(sourced, catalogue, step, browsing);
        QCOMPARE(dumpRows(sourced), dumpRows(withCells));
    }
    // Checked in both directions: a listed film's row must have cells of its own, and the others
    // must still read from the catalogue.
    for (int r = 0; r < sourced.GetItemCount(); ++r)
        QCOMPARE(!sourced.IsRowSourced(r), filmsWithCells.contains(int(sourced.GetRow(r)->data)));
}

// Rows without cells show what the record holds when they are painted; a
// row whose film left the catalogue shows empty texts rather than anything
// stale, and can still be ticked and made over.
void TestFilmList::rowsWithoutCellsReadTheRecordWhenShown()
{
    FilmCatalogue catalogue;
    catalogue.insert(film(21, QStringLiteral("喜剧")));
    catalogue.insert(film(22, QStringLiteral("动作")));
    FilmRowSource source(catalogue);
    CListCtrlData list(1000);
    list.SetRowSource(&source);
    addFilmListColumns(list, false);
    QCOMPARE(addFilmRow(list, *catalogue.find(21), false), 0);
    QCOMPARE(addFilmRow(list, *catalogue.find(22), false), 1);

    // The record is changed after its row was added and the row itself is not touched, so the new
    // title and icon can only come from reading the record again.
    catalogue.find(21)->setChineseName(QStringLiteral("新片名"));
    catalogue.find(21)->nameCellFlag = 1;
    QCOMPARE(list.GetItemText(0, FilmColumn::ChineseName), QStringLiteral("新片名"));
    QCOMPARE(list.GetCell(0, FilmColumn::ChineseName)->image, FilmCellImage::FlaggedFilm);

    QVERIFY(catalogue.erase(22));
    // The loop starts after the tick column, whose state belongs to the row and not to the film.
    // That is why the row can still be ticked below.
    for (int c = FilmColumn::Category; c < FilmColumn::Count; ++c)
        QCOMPARE(list.GetItemText(1, c), QString());
    QCOMPARE(list.GetCell(1, FilmColumn::ChineseName)->image, FilmCellImage::Film);
    QVERIFY(list.SetItemCheck(1, FilmColumn::Tick, 1, TickNotify::User));
    QCOMPARE(list.GetItemText(1, FilmColumn::Tick), QStringLiteral("1"));
    // Sorting by a column puts the row without a film where an empty text goes.
    QVERIFY(list.SortItems(FilmColumn::ChineseName));
    quint32 data = 0;
    QVERIFY(list.GetItemData(0, &data));
    QCOMPARE(data, 22u);
    // Row 0 still carries the tick set above. Making it over for film 21 must replace that as well
    // as the title, hence the check for "0".
    QCOMPARE(refillFilmRow(list, 0, *catalogue.find(21), false), 0);
    QCOMPARE(list.GetItemText(0, FilmColumn::ChineseName), QStringLiteral("新片名"));
    QCOMPARE(list.GetItemText(0, FilmColumn::Tick), QStringLiteral("0"));

    // Without a source the list makes rows with cells of their own.
    CListCtrlData plain(1000);
    addFilmListColumns(plain, false);
    // AddSourcedItem refuses with -1 when the list has no source, and addFilmRow still succeeds by
    // giving the row its own cells.
    QCOMPARE(plain.AddSourcedItem(), -1);
    QCOMPARE(addFilmRow(plain, *catalogue.find(21), false), 0);
    QVERIFY(!plain.IsRowSourced(0));
}

CORVALA_TEST_CLASS(TestFilmList)

#include "test_film_list.moc"
