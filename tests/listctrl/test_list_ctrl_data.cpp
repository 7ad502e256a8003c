/*
 * Exercises the data model behind a list control without a window: cells, ticks, selection,
 * deletion, sorting, keyboard moves, type-ahead, row looks and signals. Qt Test runs the private
 * slots as test functions; a slot with a matching _data slot runs once per row of that table, and
 * QFETCH reads the columns back by name. Each test builds its own list, so no state passes from
 * one to the next. Where notifications matter, a Recorder is usually attached after the
 * preparation, or its notes are cleared, so that what it holds comes from the call under test.
 */
#include "core/listctrl/list_ctrl_data.h"
#include "support/test_runner.h"

#include <QSignalSpy>
#include <QTest>

using namespace corvala;

namespace {

using IntSet = std::set<int>;

// Records what the owner of a list sees: notifications and tick hooks.
struct Recorder {
    // Kept in the order of arrival, so a test can compare the whole sequence of codes and not just
    // their number.
    QList<ListNotifyInfo> notes;
    QList<QPair<int, int>> checks; // row, notify

    // Both callbacks capture this, so the recorder must stay where it was built and must not be
    // copied or moved. Declare it after the list, and let the list send nothing once the recorder
    // is gone.
    explicit Recorder(CListCtrlData &list)
    {
        // The lambda has no context object, so the call is direct and the note is already in the
        // list when the tested method returns; no event loop is needed.
        QObject::connect(&list, &CListCtrlData::notify, [this](const ListNotifyInfo &i) { notes.append(i); });
        list.SetItemCheckHook([this](int row, TickNotify notify) { checks.append({row, int(notify)}); });
    }
    // Reduces the notes to their codes for tests where the sequence counts. An empty result proves
    // that nothing at all was sent, whatever the code.
    QList<int> codes() const
    {
        QList<int> c;
        for (const auto &n : notes)
            c.append(n.code);
        return c;
    }
};

// A list with a check column, a text column, a link column and a progress
// column, rows holding "row N" in column 1.
void fill(CListCtrlData &list, int rows)
{
    // The width of 0 does not hide this column: the true marks it as image-only, and such a column
    // takes its width from the strip image.
    list.AddColumn(QString(), 0, StripImage::CheckEmpty, true, CellKind::Check);
    list.AddColumn(QStringLiteral("Name"), 120);
    list.AddColumn(QStringLiteral("Link"), 80, -1, false, CellKind::Link);
    list.AddColumn(QStringLiteral("Bar"), 60, -1, false, CellKind::Progress);
    for (int r = 0; r < rows; ++r) {
        // The text given to AddItem lands in column 0, the check column, where "0" means not
        // ticked. Tests that toggle a cell rely on this starting value.
        const int i = list.AddItem(QStringLiteral("0"));
        list.SetItemText(i, 1, QStringLiteral("row %1").arg(r));
        // The data is 100 plus the original row number, so a row can still be recognised after its
        // index has changed: the row created as 5 carries 105 wherever it ends up.
        list.SetItemData(i, quint32(100 + r));
    }
}

} // namespace

// Lets QVariant carry the set, which addColumn<IntSet> and QFETCH need. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace and before the first use of the
// type in a test table.
Q_DECLARE_METATYPE(IntSet)

class TestListCtrlData : public QObject {
    Q_OBJECT

private slots:
    // Each row holds flags that exclude one another and what must remain. For the alignment bits,
    // 0x4 | 0x1 | 0x2 is 0x7 and comes out as 0x4, while 0x2 | 0x1 comes out as 0x2.
    void normalise_data()
    {
        QTest::addColumn<unsigned>("in");
        QTest::addColumn<unsigned>("out");
        QTest::newRow("plain") << 0u << 0u;
        QTest::newRow("centre beats left and right") << (0x4u | 0x1u | 0x2u) << 0x4u;
        QTest::newRow("right beats left") << (0x2u | 0x1u) << 0x2u;
        QTest::newRow("0x400 clears 0x800") << (0x400u | 0x800u | 0x20u) << (0x400u | 0x20u);
        // 0x80 survives here because 0x40 is one of the 0x60 bits. The next row has neither of
        // them, so 0x100 and 0x80 both go and only 0x8 is left of 0x188.
        QTest::newRow("0x60 clears 0x10") << (0x40u | 0x10u | 0x80u) << (0x40u | 0x80u);
        QTest::newRow("no 0x60 clears 0x180") << (0x100u | 0x80u | 0x8u) << 0x8u;
        QTest::newRow("0x200 clears 0x1c00") << (0x200u | 0x20u | 0x1C00u) << (0x200u | 0x20u);
        // Flags without a conflict must pass unchanged, so that the function does not strip more
        // than the losing side of a clash.
        QTest::newRow("read-only and system bar kept") << (0x8u | 0x2000u | 0x2u) << (0x8u | 0x2000u | 0x2u);
    }
    // Checks the function by itself and then the two ways flags enter a list. The raw value is
    // passed to AddColumn and AddItem, so a match proves that both of them normalise what they are
    // given.
    void normalise()
    {
        QFETCH(unsigned, in);
        QFETCH(unsigned, out);
        QCOMPARE(normaliseFlags(in), out);

        CListCtrlData list;
        list.AddColumn(QStringLiteral("a"), 10, -1, false, CellKind::Text, in);
        QCOMPARE(list.GetColumn(0)->flags, out);
        list.AddItem(QString(), -1, CellKind::Text, in);
        QCOMPARE(list.GetCell(0, 0)->flags, out);
    }

    // A cell keeps image and font ids and flags in 16 bits each: ids it
    // cannot hold read as none, never as some other image or font.
    void cellIdsAndFlagsInSixteenBits_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("storedId");
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<unsigned>("storedFlags");
        QTest::newRow("none") << -1 << -1 << 0u << 0u;
        QTest::newRow("small") << 7 << 7 << (0x8u | 0x2000u) << (0x8u | 0x2000u);
        QTest::newRow("largest") << 0x7FFF << 0x7FFF << 0xFFFFu << 0xFFFFu;
        // 0x8000 is one more than a signed 16-bit field can hold, so it reads as -1. The flags
        // lose what lies above bit 15: 0x12008 becomes 0x2008.
        QTest::newRow("past 16 bits") << 0x8000 << -1 << 0x12008u << 0x2008u;
        QTest::newRow("negative") << -2 << -1 << 0u << 0u;
        // Plain truncation of 0x10007 would leave 7, a valid id of some other image. This row
        // fails if the range check is replaced by a mere cast.
        QTest::newRow("65535 + 8") << 0x10007 << -1 << 0xFFFF0000u << 0u;
    }
    // Sends the same id through AddItem and through the setters, as both paths must apply the
    // range check. The setters still return true for an id that does not fit: it is stored as -1,
    // not refused.
    void cellIdsAndFlagsInSixteenBits()
    {
        QFETCH(int, id);
        QFETCH(int, storedId);
        QFETCH(unsigned, flags);
        QFETCH(unsigned, storedFlags);
        CListCtrlData list;
        list.AddColumn(QStringLiteral("a"), 10);
        list.AddItem(QStringLiteral("x"), id);
        QCOMPARE(int(list.GetCell(0, 0)->image), storedId);
        QVERIFY(list.SetItemImage(0, 0, id));
        QVERIFY(list.SetItemFont(0, 0, id));
        // SetItemFormat takes flags as they are, apart from the cut to 16 bits: 0xFFFF comes back
        // whole although it holds conflicting alignment bits. AddItem, by contrast, resolves such
        // conflicts.
        QVERIFY(list.SetItemFormat(0, 0, CellKind::Text, flags));
        const ListCell *cell = list.GetCell(0, 0);
        QCOMPARE(int(cell->image), storedId);
        QCOMPARE(int(cell->font), storedId);
        QCOMPARE(unsigned(cell->flags), storedFlags);
    }

    // Shows when a column's width and alignment are overruled. This needs both an image and the
    // image-only argument; an image beside a title changes nothing.
    void addColumnImageOnly()
    {
        CListCtrlData list;
        // The width of 40 and the right alignment are both expected to be replaced: the column
        // becomes the strip image plus 5 wide, and centred. The return value is the new column's
        // index.
        QCOMPARE(list.AddColumn(QString(), 40, 2, true, CellKind::Check, CellFlag::Right), 0);
        QCOMPARE(list.AddColumn(QString(), 40), 1); // no image: width kept
        QCOMPARE(list.AddColumn(QStringLiteral("t"), 40, 7), 2);
        QCOMPARE(list.GetColumn(0)->width, kListStripImageWidth + 5);
        QCOMPARE(list.GetColumn(0)->flags, CellFlag::Centre);
        QCOMPARE(list.GetColumn(1)->width, 40);
        QCOMPARE(list.GetColumn(2)->width, 40);
        QCOMPARE(list.GetColumn(2)->index, 2);
        // The literal 21 pins the strip image width at 16, since column 0 is that width plus 5. A
        // change of the constant has to be followed here.
        QCOMPARE(list.TotalColumnWidth(), 21 + 40 + 40);
    }

    // Covers how cells come into being, what they inherit from their column, and how the accessors
    // answer for rows and columns that do not exist.
    void cellsAndSetters()
    {
        CListCtrlData list;
        // Cells are made when the row is added and not when a column is. Row 0 therefore stays
        // without cells after the two AddColumn calls below: reading it gives an empty text and
        // writing to it fails.
        QCOMPARE(list.AddItem(QStringLiteral("x")), 0); // no columns yet: a row without cells
        list.AddColumn(QStringLiteral("a"), 10);
        list.AddColumn(QStringLiteral("b"), 10, -1, false, CellKind::Progress, CellFlag::Right);
        // Text and image go to column 0 only. The cell in column 1 is created with image -1 and
        // takes its kind and flags from the column until it is given its own.
        QCOMPARE(list.AddItem(QStringLiteral("first"), 1), 1);
        QCOMPARE(list.GetItemText(0, 0), QString());
        QVERIFY(!list.SetItemText(0, 0, QStringLiteral("no cell")));
        QCOMPARE(list.GetItemText(1, 0), QStringLiteral("first"));
        QCOMPARE(list.GetCell(1, 0)->image, 1);
        QCOMPARE(list.GetCell(1, 1)->image, -1);
        QCOMPARE(list.EffectiveKind(1, 1), CellKind::Progress);
        QCOMPARE(list.EffectiveFlags(1, 1), CellFlag::Right);
        QCOMPARE(list.GetCell(1, 1)->background, list.GetSystemColours().window);
        // The list has rows 0 and 1 and columns 0 and 1, so these indices lie just outside it.
        // Setters answer false and the text getter an empty string.
        QVERIFY(!list.SetItemText(2, 0, QStringLiteral("x")));
        QVERIFY(!list.SetItemText(1, 2, QStringLiteral("x")));
        QVERIFY(!list.SetItemText(-1, 0, QStringLiteral("x")));
        QCOMPARE(list.GetItemText(1, 5), QString());
        QVERIFY(!list.SetItemColours(1, -1, Rgb(), Rgb()));
        QVERIFY(list.SetItemColours(1, 1, Rgb(1, 2, 3), Rgb(4, 5, 6)));
        QCOMPARE(list.GetCell(1, 1)->background, Rgb(1, 2, 3));
        // A format set on the cell overrides the column's: the kind changes from Progress to Link
        // for this cell alone.
        QVERIFY(list.SetItemFormat(1, 1, CellKind::Link, CellFlag::ReadOnly));
        QCOMPARE(list.EffectiveKind(1, 1), CellKind::Link);
        quint32 data = 7;
        QVERIFY(!list.GetItemData(2, &data));
        // A failed read leaves the caller's variable untouched, so a default put there beforehand
        // survives.
        QCOMPARE(data, 7u);
        QVERIFY(list.SetItemData(1, 42));
        QVERIFY(list.GetItemData(1, &data));
        QCOMPARE(data, 42u);
    }

    // Check cells store only "0" or "1", so 5 becomes "1" and -1 becomes "0". Three-state cells
    // store the sign, so -4 becomes "-1" and 3 becomes "1". Other kinds refuse the call and keep
    // their text.
    void setItemCheck_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hook");
        QTest::newRow("check on") << int(CellKind::Check) << 1 << true << "1" << true;
        QTest::newRow("check above one") << int(CellKind::Check) << 5 << true << "1" << true;
        QTest::newRow("check off") << int(CellKind::Check) << 0 << true << "0" << true;
        QTest::newRow("check negative") << int(CellKind::Check) << -1 << true << "0" << true;
        // The tick hook is expected for check cells only. A three-state cell changes its text and
        // emits checkChanged, but does not reach the hook.
        QTest::newRow("three-state negative") << int(CellKind::ThreeState) << -4 << true << "-1" << false;
        QTest::newRow("three-state zero") << int(CellKind::ThreeState) << 0 << true << "0" << false;
        QTest::newRow("three-state on") << int(CellKind::ThreeState) << 3 << true << "1" << false;
        QTest::newRow("text refused") << int(CellKind::Text) << 1 << false << "old" << false;
        QTest::newRow("link refused") << int(CellKind::Link) << 1 << false << "old" << false;
    }
    void setItemCheck()
    {
        QFETCH(int, kind);
        QFETCH(int, state);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        QFETCH(bool, hook);
        CListCtrlData list;
        Recorder rec(list);
        list.AddColumn(QStringLiteral("c"), 20, -1, false, CellKind(kind));
        list.AddItem(QStringLiteral("old"));
        // The second row lets the test act on row 1, so that a hook called with a fixed row 0
        // would be noticed.
        list.AddItem(QStringLiteral("old"));
        QSignalSpy changed(&list, &CListCtrlData::checkChanged);
        QCOMPARE(list.SetItemCheck(1, 0, state, TickNotify::Quiet), ok);
        QCOMPARE(changed.size(), ok ? 1 : 0);
        QCOMPARE(list.GetItemText(1, 0), text);
        // The pair is row 1 and the value of Quiet, which is 0. Quiet does not suppress the hook:
        // it is passed on, and the owner can tell the two cases apart by it.
        const QList<QPair<int, int>> expected = hook ? QList<QPair<int, int>>{{1, 0}} : QList<QPair<int, int>>{};
        QCOMPARE(rec.checks, expected);
        QVERIFY(rec.notes.isEmpty()); // a program change is not a user action
        QVERIFY(!list.SetItemCheck(2, 0, 1, TickNotify::User));
    }

    // Guards the order inside a tick change: the new text must be stored before the hook runs. An
    // owner that reads the cell from its hook would otherwise see the state before the change.
    void checkHookSeesNewText()
    {
        CListCtrlData list;
        list.AddColumn(QString(), 0, 2, true, CellKind::Check);
        list.AddItem(QStringLiteral("0"));
        QString seen;
        list.SetItemCheckHook([&](int row, TickNotify) { seen = list.GetItemText(row, 0); });
        list.SetItemCheck(0, 0, 1, TickNotify::User);
        QCOMPARE(seen, QStringLiteral("1"));
        // A click takes the other way into the hook and must keep the same order. It turns the "1"
        // set above back into "0".
        list.ClickCell(0, 0);
        QCOMPARE(seen, QStringLiteral("0"));
    }

    // Each row gives the state before a click, the click and the state after it. The focus column
    // survives only if at most one row ends up highlighted; with several it becomes -1, which a
    // notification reports as column 0.
    void selectRow_data()
    {
        QTest::addColumn<IntSet>("before");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<bool>("single");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<IntSet>("after");
        QTest::addColumn<int>("newAnchor");
        QTest::addColumn<int>("focusColumn");
        QTest::addColumn<int>("notifiedColumn"); // -2: no notification

        QTest::newRow("plain on empty") << IntSet{} << -1 << false << 3 << 1 << false << false << IntSet{3} << 3 << 1
                                        << 1;
        // The focus column still moves to the clicked column 2, but the highlighted set does not
        // change, so no notification is due.
        QTest::newRow("plain on only highlighted row")
            << IntSet{3} << 3 << false << 3 << 2 << false << false << IntSet{3} << 3 << 2 << -2;
        QTest::newRow("plain on another row")
            << IntSet{3} << 3 << false << 5 << 1 << false << false << IntSet{5} << 5 << 1 << 1;
        QTest::newRow("plain inside a block")
            << IntSet{2, 3, 4} << 2 << false << 3 << 1 << false << false << IntSet{3} << 3 << 1 << 1;
        // The range runs from the anchor, row 2, to the clicked row 5, whatever was highlighted
        // before: 0, 1 and 7 drop out. The anchor stays at 2, so a further shift-click would
        // measure from the same row.
        QTest::newRow("shift replaces block by range")
            << IntSet{0, 1, 7} << 2 << false << 5 << 1 << true << false << IntSet{2, 3, 4, 5} << 2 << -1 << 0;
        QTest::newRow("shift upwards") << IntSet{6} << 6 << false << 4 << 1 << true << false << IntSet{4, 5, 6} << 6
                                       << -1 << 0;
        QTest::newRow("shift without anchor")
            << IntSet{} << -1 << false << 4 << 1 << true << false << IntSet{4} << 4 << 1 << 1;
        QTest::newRow("shift in single-select is plain")
            << IntSet{1} << 1 << true << 4 << 1 << true << false << IntSet{4} << 4 << 1 << 1;
        // Taking a row out sends nothing, though the set has changed. Anchor and focus still move
        // to row 4, which is no longer highlighted itself.
        QTest::newRow("ctrl removes silently")
            << IntSet{1, 4} << 1 << false << 4 << 2 << false << true << IntSet{1} << 4 << 2 << -2;
        QTest::newRow("ctrl removes from three")
            << IntSet{1, 2, 4} << 1 << false << 4 << 2 << false << true << IntSet{1, 2} << 4 << -1 << -2;
        QTest::newRow("ctrl adds") << IntSet{1} << 1 << false << 4 << 2 << false << true << IntSet{1, 4} << 4 << -1
                                   << 0;
        QTest::newRow("ctrl adds first") << IntSet{} << -1 << false << 4 << 2 << false << true << IntSet{4} << 4 << 2
                                         << 2;
        QTest::newRow("ctrl in single-select replaces")
            << IntSet{1} << 1 << true << 4 << 2 << false << true << IntSet{4} << 4 << 2 << 2;
        // Shift wins over Ctrl: the result is the plain range 2 to 3, and rows 0 and 8 are not
        // kept as Ctrl alone would have kept them.
        QTest::newRow("shift+ctrl is a range")
            << IntSet{0, 8} << 2 << false << 3 << 1 << true << true << IntSet{2, 3} << 2 << -1 << 0;
    }
    void selectRow()
    {
        QFETCH(IntSet, before);
        QFETCH(int, anchor);
        QFETCH(bool, single);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(bool, shift);
        QFETCH(bool, ctrl);
        QFETCH(IntSet, after);
        QFETCH(int, newAnchor);
        QFETCH(int, focusColumn);
        QFETCH(int, notifiedColumn);

        // The id given here is expected back in each notification, which is how an owner can tell
        // several lists apart.
        CListCtrlData list(1000);
        fill(list, 10);
        list.SetSingleSelect(single);
        for (int r : before)
            list.AddToSelection(r);
        // The anchor is set separately because some cases need one outside the highlighted rows,
        // such as anchor 2 with rows 0, 1 and 7.
        list.SetAnchorRow(anchor);
        Recorder rec(list);
        // The return value must agree with the notification: true exactly when one is sent.
        QCOMPARE(list.SelectRow(row, column, shift, ctrl), notifiedColumn != -2);
        QCOMPARE(list.GetSelectedItems(), after);
        QCOMPARE(list.AnchorRow(), newAnchor);
        QCOMPARE(list.FocusRow(), row);
        QCOMPARE(list.FocusColumn(), focusColumn);
        if (notifiedColumn == -2) {
            QVERIFY(rec.notes.isEmpty());
        } else {
            QCOMPARE(rec.notes.size(), 1);
            QCOMPARE(rec.notes[0].code, LN_SELCHANGED);
            QCOMPARE(rec.notes[0].controlId, 1000);
            QCOMPARE(rec.notes[0].row, row);
            QCOMPARE(rec.notes[0].column, notifiedColumn);
        }
    }

    // Row 3 is the first index past a list of three. A refused click must leave the existing
    // selection alone rather than clear it first.
    void selectRowOutOfRange()
    {
        CListCtrlData list;
        fill(list, 3);
        list.AddToSelection(1);
        Recorder rec(list);
        QVERIFY(!list.SelectRow(3, 0, false, false));
        QVERIFY(!list.SelectRow(-1, 0, false, false));
        QCOMPARE(list.GetSelectedItems(), IntSet{1});
        QVERIFY(rec.notes.isEmpty());
    }

    // Selection is held as row indices, so a deletion has to renumber it. With rows 2 and 5
    // selected, deleting 2 drops that entry and moves 5 to 4; indices below the deleted row stay.
    void deleteItem_data()
    {
        QTest::addColumn<IntSet>("before");
        QTest::addColumn<int>("row");
        QTest::addColumn<IntSet>("after");
        QTest::newRow("selected below and above") << IntSet{2, 5} << 2 << IntSet{4};
        QTest::newRow("unselected row between") << IntSet{1, 5} << 3 << IntSet{1, 4};
        QTest::newRow("last row") << IntSet{0, 9} << 9 << IntSet{0};
        QTest::newRow("out of range") << IntSet{0, 9} << 10 << IntSet{0, 9};
    }
    void deleteItem()
    {
        QFETCH(IntSet, before);
        QFETCH(int, row);
        QFETCH(IntSet, after);
        CListCtrlData list;
        fill(list, 10);
        for (int r : before)
            list.AddToSelection(r);
        // Remember which rows were meant, by their data.
        std::set<quint32> meant;
        // The deleted row is left out, as nothing may stand for it afterwards. With rows 2 and 5
        // selected and 2 deleted, only 105 is expected.
        for (int r : before)
            if (r != row)
                meant.insert(list.GetRow(r)->data);
        QCOMPARE(list.DeleteItem(row), row < 10);
        QCOMPARE(list.GetSelectedItems(), after);
        // Compares by data as well as by index: row 4 must now be the one that carries 105. This
        // catches rows and selection being shifted by different amounts.
        std::set<quint32> designated;
        for (int r : list.GetSelectedItems())
            designated.insert(list.GetRow(r)->data);
        QCOMPARE(designated, meant);
    }

    // Focus and anchor sit on the last row when it is deleted. They must fall back to the new last
    // row, 1, and to -1 once the list is empty, or later key presses would start from a row that
    // does not exist.
    void deleteKeepsFocusInRange()
    {
        CListCtrlData list;
        fill(list, 3);
        list.SelectRow(2, 0, false, false);
        list.DeleteItem(2);
        QCOMPARE(list.FocusRow(), 1);
        QCOMPARE(list.AnchorRow(), 1);
        list.DeleteAllItems();
        QCOMPARE(list.FocusRow(), -1);
        QCOMPARE(list.GetItemCount(), 0);
        QVERIFY(list.GetSelectedItems().empty());
    }

    void sort_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("order");
        // The comparison is by characters, not by value: "10" comes before "9" because '1' is
        // below '9', and the empty text comes before both.
        QTest::newRow("numbers as text") << QStringList{"10", "9", ""} << 1 << QStringList{"", "10", "9"};
        QTest::newRow("second click reverses") << QStringList{"10", "9", ""} << 2 << QStringList{"9", "10", ""};
        QTest::newRow("third click ascends again") << QStringList{"b", "a", "c"} << 3 << QStringList{"a", "b", "c"};
        QTest::newRow("upper case first") << QStringList{"b", "a", "B", "A"} << 1 << QStringList{"A", "B", "a", "b"};
        // The emoji is stored as a surrogate pair starting with 0xD83D, which is below 0xFF21, so
        // it sorts first although its code point is the higher one. A comparison by code point
        // would swap the two.
        QTest::newRow("code units, not code points")
            << QStringList{QString::fromUtf16(u"\U0001F600"), QString::fromUtf16(u"\uFF21")} << 1
            << QStringList{QString::fromUtf16(u"\U0001F600"), QString::fromUtf16(u"\uFF21")};
        QTest::newRow("dates") << QStringList{"2010-07-16", "2009-12-01", "2010-07-02"} << 1
                               << QStringList{"2009-12-01", "2010-07-02", "2010-07-16"};
    }
    void sort()
    {
        QFETCH(QStringList, texts);
        QFETCH(int, clicks);
        QFETCH(QStringList, order);
        CListCtrlData list;
        list.AddColumn(QStringLiteral("a"), 10);
        list.AddColumn(QStringLiteral("b"), 10);
        for (int i = 0; i < texts.size(); ++i) {
            const int r = list.AddItem(QStringLiteral("x"));
            list.SetItemText(r, 1, texts[i]);
            // The original position is kept as the row's data, which allows the check further down
            // that text and data still belong together after sorting.
            list.SetItemData(r, quint32(i));
        }
        Recorder rec(list);
        for (int i = 0; i < clicks; ++i) {
            // Gives every round a selection, focus and anchor to lose. Sorting drops them all,
            // since the indices would point at other rows afterwards.
            list.SelectRow(0, 0, false, false);
            // SelectRow has just sent its own notification; without this the check below could not
            // show that SortItems stays silent about the lost selection.
            rec.notes.clear();
            QVERIFY(list.SortItems(1));
            QVERIFY(list.GetSelectedItems().empty());
            QCOMPARE(list.FocusRow(), -1);
            QCOMPARE(list.AnchorRow(), -1);
            QVERIFY(rec.notes.isEmpty());
        }
        QStringList got;
        for (int r = 0; r < list.GetItemCount(); ++r) {
            got << list.GetItemText(r, 1);
            quint32 d = 0;
            list.GetItemData(r, &d);
            QCOMPARE(texts.at(int(d)), list.GetItemText(r, 1)); // rows move whole
        }
        QCOMPARE(got, order);
        QCOMPARE(list.SortColumn(), 1);
        // The direction flips with each sort of the same column, starting with ascending, so an
        // odd number of clicks ends ascending.
        QCOMPARE(list.SortAscending(), clicks % 2 == 1);
    }

    // The direction flips only for the column already recorded as sorted. Column 2 is new here, so
    // it starts ascending although column 1 was recorded before.
    void sortOtherColumnAscends()
    {
        CListCtrlData list;
        fill(list, 3);
        list.SetSortState(1, true);
        QVERIFY(list.SortItems(2));
        QCOMPARE(list.SortColumn(), 2);
        QVERIFY(list.SortAscending());
        // the owner's way to ask for "column 1 descending"
        list.SetSortState(1, true);
        // SortItems finds column 1 recorded as ascending and flips it, so the rows come out
        // descending with "row 2" on top.
        QVERIFY(list.SortItems(1));
        QVERIFY(!list.SortAscending());
        QCOMPARE(list.GetItemText(0, 1), QStringLiteral("row 2"));
    }

    // Three reasons to refuse, tried one at a time: sorting switched off, header hidden, and a
    // column past the four that fill() adds. Each switch is turned back on first, so that only one
    // reason applies.
    void sortRefused()
    {
        CListCtrlData list;
        fill(list, 3);
        list.SetSortingEnabled(false);
        QVERIFY(!list.SortItems(1));
        list.SetSortingEnabled(true);
        list.SetHeaderShown(false);
        QVERIFY(!list.SortItems(1));
        list.SetHeaderShown(true);
        QVERIFY(!list.SortItems(9));
        // Still -1, so a refused call must return before it records the column. Otherwise the next
        // real sort of that column would start descending.
        QCOMPARE(list.SortColumn(), -1);
    }

    // The columns give the cell's kind and flags, its text before and after a click, the expected
    // notification codes and the number of hook calls.
    void clickCell_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<int>("hooks");
        const QList<int> changed{LN_CELLCHANGED};
        QTest::newRow("check on") << int(CellKind::Check) << 0u << "0"
                                  << "1" << changed << 1;
        QTest::newRow("check off") << int(CellKind::Check) << 0u << "1"
                                   << "0" << changed << 1;
        // A check cell counts any value above zero as ticked, so "7" is switched off to "0". Zero
        // and below count as not ticked, so "-1" in the next row is switched on to "1".
        QTest::newRow("check from above one") << int(CellKind::Check) << 0u << "7"
                                              << "0" << changed << 1;
        QTest::newRow("check from negative") << int(CellKind::Check) << 0u << "-1"
                                             << "1" << changed << 1;
        QTest::newRow("check read-only") << int(CellKind::Check) << CellFlag::ReadOnly << "0"
                                         << "0" << QList<int>{} << 0;
        // Clicks take a three-state cell round the cycle 0, 1, -1 and back to 0. As with
        // SetItemCheck, the hook is not called for this kind.
        QTest::newRow("three-state 0 to 1") << int(CellKind::ThreeState) << 0u << "0"
                                            << "1" << changed << 0;
        QTest::newRow("three-state 1 to -1") << int(CellKind::ThreeState) << 0u << "1"
                                             << "-1" << changed << 0;
        QTest::newRow("three-state -1 to 0") << int(CellKind::ThreeState) << 0u << "-1"
                                             << "0" << changed << 0;
        // A link click is only reported. The text stays as it is, so neither LN_CELLCHANGED nor
        // checkChanged is expected, and a read-only link reports nothing.
        QTest::newRow("link") << int(CellKind::Link) << 0u << "t"
                              << "t" << QList<int>{LN_LINKCLICK} << 0;
        QTest::newRow("link read-only") << int(CellKind::Link) << CellFlag::ReadOnly << "t"
                                        << "t" << QList<int>{} << 0;
        QTest::newRow("text") << int(CellKind::Text) << 0u << "t"
                              << "t" << QList<int>{} << 0;
        QTest::newRow("progress") << int(CellKind::Progress) << 0u << "5"
                                  << "5" << QList<int>{} << 0;
    }
    void clickCell()
    {
        QFETCH(int, kind);
        QFETCH(unsigned, flags);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QList<int>, codes);
        QFETCH(int, hooks);
        CListCtrlData list;
        list.AddColumn(QStringLiteral("a"), 10);
        list.AddColumn(QStringLiteral("b"), 10);
        list.AddItem();
        list.AddItem();
        // the kind and flags come from the cell, as the film list sets them on its tick column
        list.SetItemFormat(1, 1, CellKind(kind), flags);
        list.SetItemText(1, 1, before);
        Recorder rec(list);
        QSignalSpy changed(&list, &CListCtrlData::checkChanged);
        list.ClickCell(1, 1);
        QCOMPARE(list.GetItemText(1, 1), after);
        QCOMPARE(rec.codes(), codes);
        // the value-changed signal goes with every changed cell, after the hook
        QCOMPARE(changed.size(), codes.contains(LN_CELLCHANGED) ? 1 : 0);
        for (const auto &n : rec.notes) {
            QCOMPARE(n.row, 1);
            QCOMPARE(n.column, 1);
        }
        QCOMPARE(rec.checks.size(), hooks);
        if (hooks)
            QCOMPARE(rec.checks[0], qMakePair(1, 1));
    }

    // Follows one key through three situations: no focus, the ordinary mode, and the mode in which
    // a single cell has the focus.
    void spaceTogglesFocusCell()
    {
        CListCtrlData list;
        fill(list, 3);
        Recorder rec(list);
        QVERIFY(!list.ToggleFocusCell()); // no focus row
        // The focus column becomes 2, a link, but outside cell-focus mode the toggle acts on
        // column 0. The tick therefore changes and no link click is reported.
        list.SelectRow(1, 2, false, false);
        rec.notes.clear();
        QVERIFY(list.ToggleFocusCell()); // column 0 outside cell-focus mode
        QCOMPARE(list.GetItemText(1, 0), QStringLiteral("1"));
        QCOMPARE(rec.codes(), QList<int>{LN_CELLCHANGED});
        QCOMPARE(rec.checks, (QList<QPair<int, int>>{{1, 1}}));
        list.SetItemFormat(1, 0, CellKind::Check, CellFlag::ReadOnly);
        QVERIFY(!list.ToggleFocusCell());
        QCOMPARE(list.GetItemText(1, 0), QStringLiteral("1"));
        // From here on the focus column decides. Row 2 is focused in column 1, a text cell, so
        // there is nothing to toggle even though column 0 of that row holds a tick.
        list.SetCellFocusMode(true);
        list.SelectRow(2, 1, false, false);
        QVERIFY(!list.ToggleFocusCell()); // a text cell
    }

    // A page step is the number of visible rows less one, so one row stays in view: with 5
    // visible, 12 goes to 8 and 4 goes to 8. Targets past an end stop there, as 17 + 4 = 21
    // becomes 19. Without a focus, both arrows start at row 0.
    void navigate_data()
    {
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("target");
        using K = CListCtrlData::NavKey;
        // 20 rows, 5 whole rows visible
        QTest::newRow("up") << 4 << int(K::Up) << 3;
        QTest::newRow("up at top") << 0 << int(K::Up) << 0;
        QTest::newRow("up without focus") << -1 << int(K::Up) << 0;
        QTest::newRow("down") << 4 << int(K::Down) << 5;
        QTest::newRow("down at bottom") << 19 << int(K::Down) << 19;
        QTest::newRow("down without focus") << -1 << int(K::Down) << 0;
        QTest::newRow("page up near top") << 4 << int(K::PageUp) << 0;
        QTest::newRow("page up") << 12 << int(K::PageUp) << 8;
        QTest::newRow("page up exactly r") << 5 << int(K::PageUp) << 1;
        QTest::newRow("page down") << 4 << int(K::PageDown) << 8;
        QTest::newRow("page down clamped") << 17 << int(K::PageDown) << 19;
        QTest::newRow("home") << 12 << int(K::Home) << 0;
        QTest::newRow("end") << 2 << int(K::End) << 19;
    }
    void navigate()
    {
        QFETCH(int, focus);
        QFETCH(int, key);
        QFETCH(int, target);
        CListCtrlData list;
        fill(list, 20);
        // Skipped for -1, which leaves the new list without focus or selection, as those cases
        // require.
        if (focus >= 0)
            list.SelectRow(focus, 0, false, false);
        Recorder rec(list);
        QCOMPARE(list.NavigateKey(CListCtrlData::NavKey(key), 5, false, false), target);
        QCOMPARE(list.FocusRow(), target);
        QCOMPARE(list.GetSelectedItems(), IntSet{target});
        // A key that cannot move, such as Up on row 0, lands on the only highlighted row and so
        // sends nothing.
        QCOMPARE(rec.codes(), target == focus ? QList<int>{} : QList<int>{LN_SELCHANGED});
    }

    void navigateWithModifiers()
    {
        CListCtrlData list;
        fill(list, 10);
        list.SelectRow(3, 0, false, false);
        // The anchor stays at row 3 while the focus moves to 4 and then 5, so each step extends
        // the range. If the anchor moved along, only rows 4 and 5 would be left.
        list.NavigateKey(CListCtrlData::NavKey::Down, 4, true, false);
        list.NavigateKey(CListCtrlData::NavKey::Down, 4, true, false);
        QCOMPARE(list.GetSelectedItems(), (IntSet{3, 4, 5}));
        Recorder rec(list);
        QCOMPARE(list.NavigateKey(CListCtrlData::NavKey::End, 4, false, true), 9);
        QCOMPARE(list.FocusRow(), 9);
        QCOMPARE(list.GetSelectedItems(), (IntSet{3, 4, 5})); // Ctrl moves the focus only
        QVERIFY(rec.notes.isEmpty());
        // With no rows there is no target: the call returns -1 and must not set the focus to row
        // 0, which does not exist.
        CListCtrlData empty;
        QCOMPARE(empty.NavigateKey(CListCtrlData::NavKey::Down, 4, false, false), -1);
        QCOMPARE(empty.FocusRow(), -1);
    }

    void selectAllAndBand()
    {
        CListCtrlData list;
        fill(list, 5);
        Recorder rec(list);
        QVERIFY(list.SelectAll());
        QCOMPARE(list.GetSelectedItems(), (IntSet{0, 1, 2, 3, 4}));
        // The far end is cut to the last row, so 1 to 9 selects 1 to 4. The band replaces the
        // earlier selection instead of adding to it, with the anchor at its start and the focus at
        // its end.
        list.SelectBand(1, 9);
        QCOMPARE(list.GetSelectedItems(), (IntSet{1, 2, 3, 4}));
        QCOMPARE(list.AnchorRow(), 1);
        QCOMPARE(list.FocusRow(), 4);
        QCOMPARE(list.FocusColumn(), -1);
        // SelectAll and SelectBand both change the selection without a notification, unlike
        // SelectRow; a caller that wants one has to send it.
        QVERIFY(rec.notes.isEmpty());
        list.SetSingleSelect(true);
        // Empties the set first, so that the check after the refused SelectAll shows that nothing
        // was selected along the way.
        list.ClearSelection();
        QVERIFY(!list.SelectAll());
        QVERIFY(list.GetSelectedItems().empty());
    }

    // Each key is written as the letter, an @ and the time in milliseconds. Matching ignores case,
    // as B also finds "berry".
    void typeAhead_data()
    {
        QTest::addColumn<QStringList>("keys"); // letter and the time it is typed
        QTest::addColumn<QList<int>>("focus"); // focus row after each key
        // rows: Apple, Banana, berry, Cherry, Bob, cabbage
        QTest::newRow("first letter from top") << QStringList{"B@0"} << QList<int>{1};
        // The same letter repeated steps to the next match instead of searching for "BB": Banana,
        // berry, then Bob. It does so after a long pause too, as the next row shows.
        QTest::newRow("same letter quickly moves on") << QStringList{"B@0", "B@500", "B@900"} << QList<int>{1, 2, 4};
        QTest::newRow("same letter after pause moves on") << QStringList{"B@0", "B@2000"} << QList<int>{1, 2};
        QTest::newRow("wraps to the top") << QStringList{"B@0", "B@100", "B@200", "B@300"} << QList<int>{1, 2, 4, 1};
        // A gap of 800 ms ends the word. B is then a new search from the top and finds Banana in
        // row 1; a search from the focus in row 3 would have found Bob.
        QTest::newRow("other letter after pause from top") << QStringList{"C@0", "B@800"} << QList<int>{3, 1};
        // One millisecond less and the letters still join: "BE" passes over Banana and finds berry
        // in row 2.
        QTest::newRow("799 ms continues the word") << QStringList{"B@0", "E@799"} << QList<int>{1, 2};
        // A growing word tests the focus row first, so "CH" stays on Cherry. In the next row "CA"
        // no longer fits Cherry, and the search goes on to cabbage in row 5.
        QTest::newRow("word keeps matching focus") << QStringList{"C@0", "H@100"} << QList<int>{3, 3};
        QTest::newRow("word from the next row") << QStringList{"C@0", "A@100"} << QList<int>{3, 5};
        QTest::newRow("no match keeps selection") << QStringList{"Z@0"} << QList<int>{-1};
    }
    void typeAhead()
    {
        QFETCH(QStringList, keys);
        QFETCH(QList<int>, focus);
        CListCtrlData list;
        list.AddColumn(QStringLiteral("name"), 100);
        for (const char *t : {"Apple", "Banana", "berry", "Cherry", "Bob", "cabbage"})
            list.AddItem(QString::fromLatin1(t));
        // The time is passed in as an argument, so pauses are tested without waiting. The base
        // only shifts all the times; the gaps between them are what counts.
        const qint64 base = 1000000;
        for (int i = 0; i < keys.size(); ++i) {
            const QStringList parts = keys[i].split('@');
            list.TypeAhead(parts[0].at(0), base + parts[1].toLongLong());
            QCOMPARE(list.FocusRow(), focus[i]);
            // Where no row is expected, focus[i] is -1 and cannot be used as a selected row, so
            // only the focus is compared.
            if (focus[i] >= 0)
                QCOMPARE(list.GetSelectedItems(), IntSet{focus[i]});
        }
    }

    void typeAheadUsesSortColumn()
    {
        CListCtrlData list;
        fill(list, 3);
        list.SetItemText(2, 2, QStringLiteral("Zebra"));
        // Records the column as sorted without moving any rows, so "Zebra" stays in row 2. Column
        // 2 is then searched; a search of column 0, with its "0" texts, would find nothing.
        list.SetSortState(2, true);
        QCOMPARE(list.TypeAhead(QLatin1Char('Z'), 5000), 2);
        QCOMPARE(list.FocusRow(), 2);
    }

    // fill() makes four columns, so 0 to 3 are valid positions. Both -1 and 4, the first one past
    // the end, are reported as column 0, so a receiver gets a usable index.
    void notifyColumnMapping_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("reported");
        QTest::newRow("valid") << 2 << 2;
        QTest::newRow("none") << -1 << 0;
        QTest::newRow("beyond") << 4 << 0;
    }
    void notifyColumnMapping()
    {
        QFETCH(int, position);
        QFETCH(int, reported);
        CListCtrlData list(1033);
        fill(list, 1);
        Recorder rec(list);
        list.Notify(LN_DBLCLK, -1, position);
        QCOMPARE(rec.notes.size(), 1);
        QCOMPARE(rec.notes[0].column, reported);
        // Only the column is mapped. A row of -1 reaches the receiver unchanged and can stand for
        // "no row".
        QCOMPARE(rec.notes[0].row, -1);
        QCOMPARE(rec.notes[0].controlId, 1033);
    }

    void rowLooksFollowTheirRows()
    {
        CListCtrlData list;
        fill(list, 3);
        // The position in this list is the look number: 1 is "watched" and 2 is "ticked". The
        // empty text at 0 belongs to rows that were given no look.
        list.SetLookDescriptions({QString(), QStringLiteral("watched"), QStringLiteral("ticked")});
        QVERIFY(list.SetItemLook(0, 2));
        QVERIFY(list.SetItemLook(2, 1));
        // Row 3 does not exist and 256 is refused as a look number. Neither call may change a row,
        // which the empty description of row 1 confirms.
        QVERIFY(!list.SetItemLook(3, 1));
        QVERIFY(!list.SetItemLook(1, 256));
        QCOMPARE(list.RowDescription(1), QString());
        QCOMPARE(list.RowDescription(3), QString());
        // Sorting descending by the row texts reverses the rows; deleting the
        // first row shifts the rest: the looks go with their rows.
        list.SetSortState(1, true);
        list.SortItems(1);
        QCOMPARE(list.GetItemText(0, 1), QStringLiteral("row 2"));
        QCOMPARE(list.RowDescription(0), QStringLiteral("watched"));
        QCOMPARE(list.RowDescription(2), QStringLiteral("ticked"));
        // The row described as "ticked" moves up from 2 to 1, and its look must move with it.
        list.DeleteItem(0);
        QCOMPARE(list.RowDescription(1), QStringLiteral("ticked"));
        // a look without a description says nothing
        list.SetItemLook(0, 7);
        // Look 7 is accepted although the list above ends at 2; the lookup has to check the length
        // before it reads the description.
        QCOMPARE(list.RowDescription(0), QString());
    }

    void redrawSwitch()
    {
        CListCtrlData list;
        fill(list, 1);
        // The spies are created after fill(), so the signals from setting up the list are not
        // counted.
        QSignalSpy layout(&list, &CListCtrlData::layoutChanged);
        QSignalSpy inval(&list, &CListCtrlData::invalidated);
        QSignalSpy changed(&list, &CListCtrlData::checkChanged);
        // The three calls that follow would each announce something. While redraw is off all three
        // signals are held back, checkChanged included.
        list.SetRedraw(false);
        list.AddItem();
        list.InvalidateItem(0, -1);
        list.SetItemCheck(1, 0, 1, TickNotify::Quiet);
        QCOMPARE(layout.size(), 0);
        QCOMPARE(inval.size(), 0);
        QCOMPARE(changed.size(), 0);
        // Switching redraw on makes up for the held-back updates with one layout change and one
        // invalidation, however many calls came before. The argument is -1 and not the row 0 asked
        // for above, so it is not a replay of that call.
        list.SetRedraw(true);
        QCOMPARE(layout.size(), 1);
        QCOMPARE(inval.size(), 1);
        QCOMPARE(inval[0][0].toInt(), -1);
    }
};

// The moc file included at the end is needed because the Q_OBJECT class is defined in a .cpp; it
// must come after the complete class, since the generated code refers to its slots.
CORVALA_TEST_CLASS(TestListCtrlData)
CORVALA_TEST_GUILESS_MAIN(TestListCtrlData)
#include "test_list_ctrl_data.moc"
