// Drives the list control with real mouse, wheel and key events (offscreen)
// and checks what the owner sees: selection, ticks, notifications, sort
// order, column widths, scroll position and the title tip.

#include "gui/listctrl/list_impl.h"
#include "gui/listctrl/title_tip.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <memory>

using namespace corvala;

namespace {

using IntSet = std::set<int>;

// One notification cut down to the three fields these tests check. The defaulted comparison lets a
// whole list of notes be compared in order, and lets contains, count and indexOf look for an exact
// note.
struct Note {
    int code;
    // The row is -1 when the click or release met no row, for instance in the empty space below
    // the last one.
    int row;
    // For a selection changed with Shift or Ctrl the list reports column 0 here, not the column
    // that was clicked; a plain click reports the clicked column.
    int column;
    friend bool operator==(const Note &, const Note &) = default;
};

} // namespace

// Test data columns carry their values through the metatype system, so the row sets and the note
// lists in the tables below need these declarations.
Q_DECLARE_METATYPE(IntSet)
Q_DECLARE_METATYPE(Note)

namespace QTest {
// Without this specialization a failed comparison of two notes could not print their values. It
// has to stand in the QTest namespace to be found.
template <>
char *toString(const Note &n)
{
    // Qt Test frees the returned string with delete[], so it must be a heap copy made by qstrdup;
    // the buffer of the temporary byte array would be gone on return.
    return qstrdup(QByteArray("Note(" + QByteArray::number(n.code) + ", " + QByteArray::number(n.row) + ", " +
                              QByteArray::number(n.column) + ")"));
}
} // namespace QTest

// Mouse and wheel events are built by hand and sent to the viewport, key events go to the list
// itself. Positions are asked from the list just before use, so the tests hold for any font
// height. Each test function, and each row of a data table, starts from the fresh 40-row model
// that init builds.
class TestListImpl : public QObject {
    Q_OBJECT

    std::unique_ptr<CListCtrlData> m_model;
    // Declared after the model it is attached to, so it is also destroyed first if the members are
    // torn down without cleanup.
    std::unique_ptr<CListImpl> m_list;
    // Notes in the order they arrived. A test clears the list just before the step it looks at, so
    // earlier clicks do not count.
    QList<Note> m_notes;
    // Pairs of (row, notify) that reached the tick hook; a tick that is refused leaves no entry.
    QList<QPair<int, int>> m_checks;
    // The time the list is told through SetClock. Tests move it on by hand, so type-ahead pauses
    // need no waiting. It is not reset between tests, since only differences matter.
    qint64 m_now = 100000;

    CListCtrlData &model() { return *m_model; }
    CListImpl &list() { return *m_list; }
    QWidget *vp() { return m_list->viewport(); }

    // The centre in viewport coordinates at the current scroll position. The row must be in view,
    // or the event sent there misses it.
    QPoint at(int row, int column) { return list().CellRect(row, column).center(); }
    QPoint header(int column) { return list().HeaderRect(column).center(); }
    // The first pixel right of a column, which is the line between it and the next one.
    // QRect::right() would give one pixel less, hence left plus width.
    int dividerX(int column)
    {
        const QRect r = list().HeaderRect(column);
        return r.left() + r.width();
    }

    // sendEvent delivers at once, so the effects can be checked on the next line, except for those
    // the list leaves to a timer. The caller passes both the button that changed and the buttons
    // held after the change, as Qt does.
    void send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(type, QPointF(pos), QPointF(vp()->mapToGlobal(pos)), button, buttons, mods);
        QApplication::sendEvent(vp(), &e);
    }
    void press(QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, pos, b, b, mods);
    }
    // A release names its button as the one that changed, but no longer among those held.
    void release(QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton)
    {
        send(QEvent::MouseButtonRelease, pos, b, Qt::NoButton, mods);
    }
    // Qt reports a move with no changed button. The held left button is what tells a drag from a
    // hover.
    void drag(QPoint pos) { send(QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton); }
    void hover(QPoint pos) { send(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton); }
    void click(QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        press(pos, mods);
        release(pos, mods);
    }
    // The sequence a real double click produces.
    void doubleClick(QPoint pos)
    {
        click(pos);
        send(QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
        release(pos);
    }
    // Only the codes, for tests where the order of the notifications matters and the cell does
    // not.
    QList<int> codes() const
    {
        QList<int> c;
        for (const Note &n : m_notes)
            c.append(n.code);
        return c;
    }
    // The texts of one column from top to bottom, which shows the row order after a sort.
    QStringList column(int c)
    {
        QStringList out;
        for (int r = 0; r < model().GetItemCount(); ++r)
            out << model().GetItemText(r, c);
        return out;
    }

private slots:
    // Builds the model first, then starts to record, so the notes and ticks of a test hold only
    // what the test itself causes.
    void init()
    {
        m_model = std::make_unique<CListCtrlData>(1000);
        m_list = std::make_unique<CListImpl>();
        QVERIFY(list().Attach(m_model.get()));
        // The tick column is given width 0 and is fixed; with its header picture it comes out 21
        // pixels wide, as metrics checks.
        model().AddColumn(QString(), 0, StripImage::CheckEmpty, true, CellKind::Check);
        model().AddColumn(QStringLiteral("Name"), 120);
        model().AddColumn(QStringLiteral("Link"), 100, -1, false, CellKind::Link);
        model().AddColumn(QStringLiteral("Bar"), 80, -1, false, CellKind::Progress);
        model().AddColumn(QStringLiteral("Other"), 100);
        // Column 4 counts down while column 1 counts up, so sorting by one reverses the other.
        // Both are padded to two digits, so text order and number order agree. The bar values run
        // from 0 to 117 and so pass 100.
        for (int r = 0; r < 40; ++r) {
            const int i = model().AddItem(QStringLiteral("0"));
            model().SetItemText(i, 1, QStringLiteral("row %1").arg(r, 2, 10, QLatin1Char('0')));
            model().SetItemText(i, 2, QStringLiteral("link %1").arg(r));
            model().SetItemText(i, 3, QString::number(r * 3));
            model().SetItemText(i, 4, QStringLiteral("%1").arg(39 - r, 2, 10, QLatin1Char('0')));
            model().SetItemData(i, quint32(r));
        }
        m_notes.clear();
        m_checks.clear();
        connect(m_model.get(), &CListCtrlData::notify, this, [this](const ListNotifyInfo &i) {
            m_notes.append({i.code, i.row, i.column});
        });
        model().SetItemCheckHook([this](int row, TickNotify notify) { m_checks.append({row, int(notify)}); });
        list().SetClock([this] { return m_now; });
        list().resize(460, 300);
        list().show();
        QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    }

    // The list goes before the model, since it is still attached to it.
    void cleanup()
    {
        m_list.reset();
        m_model.reset();
    }

    void metrics()
    {
        const QFontMetrics fm(list().font());
        QCOMPARE(list().RowHeight(), fm.height() + 13);
        QCOMPARE(list().HeaderHeight(), list().RowHeight());
        QCOMPARE(model().GetColumn(0)->width, 21);
        // the hit test: a point below the header lies in its row and column
        const auto hit = list().HitTest(QPoint(21 + 5, list().HeaderHeight() + 2 * list().RowHeight() + 1));
        // The point is 5 pixels past the 21-pixel tick column and 1 pixel into the third row, so
        // it must give column 1 and row 2, counted from 0.
        QCOMPARE(hit.row, 2);
        QCOMPARE(hit.column, 1);
        QVERIFY(list().HitTest(QPoint(5, 3)).header);
        QCOMPARE(list().HitTest(QPoint(5, 3)).row, -1);
        // The columns take 21 + 120 + 100 + 80 + 100 = 421 pixels, so x = 445 lies beside them.
        QCOMPARE(list().HitTest(QPoint(445, 60)).column, -1); // right of the columns
    }

    // Each data row is a series of clicks, the selection after the last one, and the notes of the
    // last one alone.
    void clicks_data()
    {
        QTest::addColumn<QStringList>("steps"); // "row:column:mods" with mods s (Shift) and c (Ctrl)
        QTest::addColumn<IntSet>("selection");
        QTest::addColumn<QList<Note>>("lastNotes");
        const int sel = LN_SELCHANGED, up = LN_LBUTTONUP;
        QTest::newRow("plain") << QStringList{"3:1:"} << IntSet{3} << QList<Note>{{sel, 3, 1}, {up, 3, 1}};
        QTest::newRow("same row again") << QStringList{"3:1:", "3:4:"} << IntSet{3} << QList<Note>{{up, 3, 4}};
        QTest::newRow("another row") << QStringList{"3:1:", "5:4:"} << IntSet{5}
                                     << QList<Note>{{sel, 5, 4}, {up, 5, 4}};
        QTest::newRow("shift range") << QStringList{"3:1:", "6:1:s"} << IntSet{3, 4, 5, 6}
                                     << QList<Note>{{sel, 6, 0}, {up, 6, 1}};
        // The anchor stays at row 3 through both Shift clicks: the first selects 3 to 5, the
        // second turns the range round to 1 to 3 and drops 4 and 5.
        QTest::newRow("shift replaces three")
            << QStringList{"3:1:", "5:1:s", "1:1:s"} << IntSet{1, 2, 3} << QList<Note>{{sel, 1, 0}, {up, 1, 1}};
        QTest::newRow("ctrl adds") << QStringList{"3:1:", "7:1:c"} << IntSet{3, 7}
                                   << QList<Note>{{sel, 7, 0}, {up, 7, 1}};
        // Taking a row out with Ctrl changes the selection but sends no LN_SELCHANGED, so an owner
        // that follows only that code does not hear of it.
        QTest::newRow("ctrl removes silently")
            << QStringList{"3:1:", "7:1:c", "3:1:c"} << IntSet{7} << QList<Note>{{up, 3, 1}};
    }
    void clicks()
    {
        QFETCH(QStringList, steps);
        QFETCH(IntSet, selection);
        QFETCH(QList<Note>, lastNotes);
        // keep every row visible
        list().resize(460, list().HeaderHeight() + 12 * list().RowHeight() + 30);
        for (const QString &step : steps) {
            // The last colon is part of each step even without modifiers: "3:1:" splits into three
            // parts, the third empty, so p[2] exists.
            const QStringList p = step.split(':');
            const int row = p[0].toInt();
            const int col = p[1].toInt();
            Qt::KeyboardModifiers mods;
            if (p[2].contains('s'))
                mods |= Qt::ShiftModifier;
            if (p[2].contains('c'))
                mods |= Qt::ControlModifier;
            // Cleared for each step, so that only the notes of the last click are left to compare.
            m_notes.clear();
            click(at(row, col), mods);
        }
        QCOMPARE(model().GetSelectedItems(), selection);
        QCOMPARE(m_notes, lastNotes);
        QVERIFY(m_checks.isEmpty()); // clicks on text cells tick nothing
    }

    void clickBelowRows()
    {
        // Deleting row 4 again and again moves the rest up until rows 0 to 3 remain, which leaves
        // free space under them to click in.
        while (model().GetItemCount() > 4)
            model().DeleteItem(4);
        click(at(3, 1));
        m_notes.clear();
        const QPoint below(at(0, 1).x(), vp()->height() - 2);
        QCOMPARE(list().HitTest(below).row, -1);
        click(below);
        QCOMPARE(model().GetSelectedItems(), IntSet{3}); // nothing changes but the anchor
        // With the anchor gone, a later Shift click has no row to start its range from, although
        // row 3 is still selected.
        QCOMPARE(model().AnchorRow(), -1);
        QCOMPARE(m_notes, (QList<Note>{{LN_LBUTTONUP, -1, 1}}));
    }

    // A press on a row of a selected block leaves the block alone, and only the release narrows it
    // to that row. That is why LN_SELCHANGED comes on the release here and not on the press.
    void releaseNarrowsBlock()
    {
        click(at(2, 1));
        click(at(4, 1), Qt::ShiftModifier);
        QCOMPARE(model().GetSelectedItems(), (IntSet{2, 3, 4}));
        m_notes.clear();
        press(at(3, 1));
        QCOMPARE(model().GetSelectedItems(), (IntSet{2, 3, 4})); // a drag could start from the block
        QVERIFY(m_notes.isEmpty());
        release(at(3, 1));
        QCOMPARE(model().GetSelectedItems(), IntSet{3});
        QCOMPARE(m_notes, (QList<Note>{{LN_SELCHANGED, 3, 1}, {LN_LBUTTONUP, 3, 1}}));
        // with a modifier held the release narrows nothing
        click(at(5, 1), Qt::ControlModifier);
        // The Ctrl click made the selection 3 and 5 and moved the anchor to 5. The Shift press on
        // row 4 then selects the range 4 to 5 and drops row 3.
        press(at(4, 1), Qt::ShiftModifier);
        QCOMPARE(model().GetSelectedItems(), (IntSet{4, 5}));
        release(at(4, 1), Qt::ShiftModifier);
        QCOMPARE(model().GetSelectedItems(), (IntSet{4, 5}));
    }

    void checkCells_data()
    {
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QList<int>>("pressCodes");
        QTest::addColumn<int>("hooks");
        // Qt Test checks that each value has exactly the type of its column, so the literal must
        // be the unsigned 0u.
        QTest::newRow("tick") << 0u << "1" << QList<int>{LN_SELCHANGED, LN_CELLCHANGED} << 1;
        QTest::newRow("read-only") << CellFlag::ReadOnly << "0" << QList<int>{LN_SELCHANGED} << 0;
    }
    // A tick box acts on the press: text, codes and hook are all checked before the release is
    // sent. A read-only box still lets its row be selected, but neither its text changes nor does
    // the hook run.
    void checkCells()
    {
        QFETCH(unsigned, flags);
        QFETCH(QString, after);
        QFETCH(QList<int>, pressCodes);
        QFETCH(int, hooks);
        model().SetItemFormat(2, 0, CellKind::Check, flags);
        press(at(2, 0));
        QCOMPARE(model().GetItemText(2, 0), after);
        QCOMPARE(codes(), pressCodes);
        QCOMPARE(m_checks.size(), hooks);
        if (hooks)
            QCOMPARE(m_checks[0], qMakePair(2, 1));
        release(at(2, 0));
    }

    // The first press and the double-click event each toggle the box, so it goes from 0 to 1 and
    // back to 0 with two hook calls.
    void doubleClickOnCheckCell()
    {
        doubleClick(at(2, 0));
        QCOMPARE(model().GetItemText(2, 0), QStringLiteral("0"));
        QCOMPARE(m_checks, (QList<QPair<int, int>>{{2, 1}, {2, 1}}));
        QCOMPARE(m_notes.count(Note{LN_CELLCHANGED, 2, 0}), 2);
        QCOMPARE(m_notes.count(Note{LN_DBLCLK, 2, 0}), 1);
        // LN_DBLCLK must follow directly on the second cell change, so the owner sees the final
        // tick state when it handles the double click.
        QCOMPARE(m_notes.indexOf(Note{LN_DBLCLK, 2, 0}), m_notes.lastIndexOf(Note{LN_CELLCHANGED, 2, 0}) + 1);
    }

    // A read-only link is silent: its click is reported neither as a link click nor as a changed
    // cell.
    void linkClick()
    {
        click(at(4, 2));
        QVERIFY(m_notes.contains(Note{LN_LINKCLICK, 4, 2}));
        m_notes.clear();
        model().SetItemFormat(5, 2, CellKind::Link, CellFlag::ReadOnly);
        click(at(5, 2));
        QVERIFY(!codes().contains(LN_LINKCLICK));
        QVERIFY(!codes().contains(LN_CELLCHANGED));
    }

    void rightClick()
    {
        // Leaves eight rows, so that there is free space below them for the click beside the rows.
        while (model().GetItemCount() > 8)
            model().DeleteItem(8);
        click(at(1, 1));
        click(at(2, 1), Qt::ShiftModifier);
        m_notes.clear();
        // A right press outside the selection replaces it like a left one. LN_RCLICK waits for the
        // release, by which time the selection is the one a menu would act on.
        press(at(5, 1), Qt::NoModifier, Qt::RightButton);
        QCOMPARE(model().GetSelectedItems(), IntSet{5});
        release(at(5, 1), Qt::NoModifier, Qt::RightButton);
        QCOMPARE(m_notes, (QList<Note>{{LN_SELCHANGED, 5, 1}, {LN_RCLICK, 5, 1}}));
        // over a selected row the selection stays
        click(at(6, 1), Qt::ControlModifier);
        press(at(6, 1), Qt::NoModifier, Qt::RightButton);
        QCOMPARE(model().GetSelectedItems(), (IntSet{5, 6}));
        // released beside the rows: the selection is emptied, silently
        m_notes.clear();
        const QPoint outside(at(3, 1).x(), vp()->height() - 2);
        QCOMPARE(list().HitTest(outside).row, -1);
        press(outside, Qt::NoModifier, Qt::RightButton);
        release(outside, Qt::NoModifier, Qt::RightButton);
        // The emptied selection is not announced, so the owner learns of it only through the
        // LN_RCLICK with row -1.
        QVERIFY(model().GetSelectedItems().empty());
        QCOMPARE(model().FocusRow(), -1);
        QCOMPARE(model().AnchorRow(), -1);
        QCOMPARE(m_notes, (QList<Note>{{LN_RCLICK, -1, 1}}));
    }

    // The press selects its row and reports it at once. From then on the band changes the
    // selection without any note, and the release that ends it is silent too.
    void rubberBand()
    {
        press(at(1, 3));
        QCOMPARE(m_notes, (QList<Note>{{LN_SELCHANGED, 1, 3}}));
        m_notes.clear();
        drag(at(1, 3) + QPoint(2, 2)); // within 3 pixels: no band yet
        QVERIFY(!list().Banding());
        drag(at(4, 4));
        QVERIFY(list().Banding());
        QCOMPARE(model().GetSelectedItems(), (IntSet{1, 2, 3, 4}));
        // The anchor stays where the band began while the focus row follows the pointer.
        QCOMPARE(model().AnchorRow(), 1);
        QCOMPARE(model().FocusRow(), 4);
        drag(at(3, 4)); // shrinking the band drops rows
        QCOMPARE(model().GetSelectedItems(), (IntSet{1, 2, 3}));
        release(at(3, 4));
        QVERIFY(m_notes.isEmpty()); // neither LN_SELCHANGED nor LN_LBUTTONUP
        QCOMPARE(model().GetSelectedItems(), (IntSet{1, 2, 3}));
    }

    // The band selects a row only where it also meets the columns, not by height alone.
    void rubberBandRightOfColumns()
    {
        const int x = model().TotalColumnWidth() + 5;
        QVERIFY(x < vp()->width() - 15);
        press(QPoint(x, at(1, 1).y())); // beside a row: the row is selected, no cell acts
        QCOMPARE(model().GetSelectedItems(), IntSet{1});
        drag(QPoint(x + 10, at(3, 1).y()));
        QVERIFY(list().Banding());
        // The band spans x = 426 to 436 while the columns end at 421, so it meets no cell, and
        // even row 1 from the press is dropped.
        QVERIFY(model().GetSelectedItems().empty());
        drag(QPoint(10, at(3, 1).y())); // now the band reaches over the columns
        QCOMPARE(model().GetSelectedItems(), (IntSet{1, 2, 3}));
        release(QPoint(10, at(3, 1).y()));
    }

    // While the pointer is held below the viewport the list scrolls by itself, and the band keeps
    // growing from the row where it began, even once that row has scrolled out of view.
    void rubberBandScrolls()
    {
        press(at(2, 1));
        drag(at(4, 1));
        const int top = list().TopRow();
        QCOMPARE(top, 0);
        drag(QPoint(at(4, 1).x(), vp()->height() + 20)); // below the client area
        QTRY_VERIFY(list().TopRow() > top);
        // No events are processed after the wait above, so the top row and the selection read here
        // belong to the same moment. With top row 3 and 8 whole rows this is 11, and the selection
        // must reach at least row 10.
        const int lastVisible = list().TopRow() + list().WholeRows();
        QVERIFY(model().GetSelectedItems().size() >= 4);
        QCOMPARE(*model().GetSelectedItems().begin(), 2);
        QVERIFY(*model().GetSelectedItems().rbegin() >= lastVisible - 1);
        release(QPoint(at(4, 1).x(), vp()->height() + 20));
    }

    void keys_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<int>("focus");
        QTest::addColumn<IntSet>("selection");
        const int none = Qt::NoModifier;
        QTest::newRow("down") << 3 << int(Qt::Key_Down) << none << 4 << IntSet{4};
        QTest::newRow("up") << 3 << int(Qt::Key_Up) << none << 2 << IntSet{2};
        QTest::newRow("up at top") << 0 << int(Qt::Key_Up) << none << 0 << IntSet{0};
        QTest::newRow("home") << 12 << int(Qt::Key_Home) << none << 0 << IntSet{0};
        QTest::newRow("end") << 3 << int(Qt::Key_End) << none << 39 << IntSet{39};
        QTest::newRow("shift down") << 3 << int(Qt::Key_Down) << int(Qt::ShiftModifier) << 4 << IntSet{3, 4};
        // With Ctrl the focus row and the selection part: row 4 has the focus while row 3 stays
        // selected.
        QTest::newRow("ctrl down moves focus only")
            << 3 << int(Qt::Key_Down) << int(Qt::ControlModifier) << 4 << IntSet{3};
        QTest::newRow("shift end") << 37 << int(Qt::Key_End) << int(Qt::ShiftModifier) << 39 << IntSet{37, 38, 39};
    }
    void keys()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(int, focus);
        QFETCH(IntSet, selection);
        model().SelectRow(start, 1, false, false);
        list().setFocus();
        QTest::keyClick(m_list.get(), Qt::Key(key), Qt::KeyboardModifiers(mods));
        QCOMPARE(model().FocusRow(), focus);
        QCOMPARE(model().GetSelectedItems(), selection);
        // the focus row is brought into view
        QVERIFY(list().TopRow() <= focus);
        // Together with the check above, the focus row must be wholly visible; a row cut by the
        // bottom edge does not count.
        QVERIFY(focus < list().TopRow() + list().WholeRows());
    }

    // A page is one row less than the number of whole rows, r, so one row of the old page stays in
    // view. With r = 8 the focus goes from 1 to 8 and 15, then back to 8, 1 and 0.
    void pageKeys()
    {
        const int r = list().WholeRows();
        QVERIFY(r >= 3);
        model().SelectRow(1, 1, false, false);
        QTest::keyClick(m_list.get(), Qt::Key_PageDown);
        QCOMPARE(model().FocusRow(), r);
        QTest::keyClick(m_list.get(), Qt::Key_PageDown);
        QCOMPARE(model().FocusRow(), 2 * r - 1);
        QCOMPARE(list().TopRow(), 2 * r - 1 - r + 1); // the focus row is the last whole row
        QTest::keyClick(m_list.get(), Qt::Key_PageUp);
        QCOMPARE(model().FocusRow(), r);
        QTest::keyClick(m_list.get(), Qt::Key_PageUp);
        QCOMPARE(model().FocusRow(), 1);
        QTest::keyClick(m_list.get(), Qt::Key_PageUp);
        QCOMPARE(model().FocusRow(), 0); // f < r goes to the top
        QCOMPARE(list().TopRow(), 0);
    }

    void horizontalKeys()
    {
        // The columns now take 721 pixels, far more than the viewport, so there is room for the 55
        // pixels scrolled below.
        model().SetColumnWidth(4, 400);
        QScrollBar *h = list().horizontalScrollBar();
        QVERIFY(h->maximum() > 60);
        QTest::keyClick(m_list.get(), Qt::Key_Right);
        // An arrow key scrolls 5 pixels and with Ctrl 50, so the value goes from 5 to 55 and then
        // back to 50.
        QCOMPARE(h->value(), 5);
        QTest::keyClick(m_list.get(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(h->value(), 55);
        QTest::keyClick(m_list.get(), Qt::Key_Left);
        QCOMPARE(h->value(), 50);
    }

    // Space takes the same tick path as a click on the box, but the row is already selected and no
    // mouse button is released, so LN_CELLCHANGED comes alone.
    void spaceAndCtrlA()
    {
        model().SelectRow(4, 1, false, false);
        m_notes.clear();
        QTest::keyClick(m_list.get(), Qt::Key_Space);
        QCOMPARE(model().GetItemText(4, 0), QStringLiteral("1"));
        QCOMPARE(m_notes, (QList<Note>{{LN_CELLCHANGED, 4, 0}}));
        QCOMPARE(m_checks, (QList<QPair<int, int>>{{4, 1}}));
        // The box keeps its tick of 1 when it turns read-only, and the next Space must not take it
        // away.
        model().SetItemFormat(4, 0, CellKind::Check, CellFlag::ReadOnly);
        QTest::keyClick(m_list.get(), Qt::Key_Space);
        QCOMPARE(model().GetItemText(4, 0), QStringLiteral("1"));
        m_notes.clear();
        QTest::keyClick(m_list.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(int(model().GetSelectedItems().size()), 40);
        QVERIFY(m_notes.isEmpty());
        QCOMPARE(model().FocusRow(), 4); // Ctrl+A is not type-ahead
    }

    // The search ignores case: the B key finds "Beta" as well as "bravo". Letters typed close
    // together form a prefix, while the same letter repeated steps on to the next match.
    void typeAheadTiming()
    {
        model().SetItemText(5, 1, QStringLiteral("Beta"));
        model().SetItemText(9, 1, QStringLiteral("bravo"));
        model().SetItemText(30, 1, QStringLiteral("Bob"));
        // This only names the sort column. The rows are not put in order, so the three texts stay
        // at rows 5, 9 and 30.
        model().SetSortState(1, true); // type-ahead searches the sort column
        QTest::keyClick(m_list.get(), Qt::Key_B);
        QCOMPARE(model().FocusRow(), 5);
        m_now += 799;
        QTest::keyClick(m_list.get(), Qt::Key_B);
        QCOMPARE(model().FocusRow(), 9);
        m_now += 800; // a pause, same letter: from the next row
        QTest::keyClick(m_list.get(), Qt::Key_B);
        QCOMPARE(model().FocusRow(), 30);
        QVERIFY(list().TopRow() <= 30 && 30 < list().TopRow() + list().WholeRows());
        m_now += 100;
        QTest::keyClick(m_list.get(), Qt::Key_R); // "BR": bravo, found after wrapping
        QCOMPARE(model().FocusRow(), 9);
        m_now += 800;
        // After a gap of 800 the old prefix is dropped and the search begins at row 0, which reads
        // "row 00". Had it gone on from row 9, it would have stopped at "row 10".
        QTest::keyClick(m_list.get(), Qt::Key_R); // a pause and another letter: from the top
        QCOMPARE(model().FocusRow(), 0);
        QCOMPARE(model().GetSelectedItems(), IntSet{0});
    }

    // A header click empties the selection without a note, sorts ascending on a new column and
    // turns the order round on the same one.
    void headerSorting()
    {
        model().SelectRow(3, 1, false, false);
        m_notes.clear();
        click(header(4));
        QCOMPARE(column(4).first(), QStringLiteral("00"));
        QVERIFY(model().GetSelectedItems().empty());
        QVERIFY(!codes().contains(LN_SELCHANGED));
        click(header(4));
        QCOMPARE(column(4).first(), QStringLiteral("39"));
        QVERIFY(!model().SortAscending());
        click(header(1)); // another column: ascending
        QCOMPARE(column(1).first(), QStringLiteral("row 00"));
        QVERIFY(model().SortAscending());
        // the fixed tick column sorts too: unticked rows first
        model().SetItemCheck(7, 0, 1, TickNotify::Quiet);
        click(header(0));
        QCOMPARE(column(0).last(), QStringLiteral("1"));
        // a press that drags away from the header does not sort
        const QStringList before = column(2);
        // The release is still on the same header, 10 pixels from the centre of a 100-pixel
        // column. It is the movement that stops the sort, not leaving the header.
        press(header(2));
        drag(header(2) + QPoint(10, 0));
        release(header(2) + QPoint(10, 0));
        QCOMPARE(column(2), before);
    }

    // The arrow needs a column of at least 16 pixels that is not fixed, so the table holds both
    // sides of that limit.
    void sortArrowWidthRule_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<bool>("arrow");
        QTest::newRow("15 pixels") << 15 << false << false;
        QTest::newRow("16 pixels") << 16 << false << true;
        QTest::newRow("wide") << 90 << false << true;
        QTest::newRow("fixed width") << 90 << true << false;
    }
    void sortArrowWidthRule()
    {
        QFETCH(int, width);
        QFETCH(bool, fixed);
        QFETCH(bool, arrow);
        CListCtrlData m;
        m.AddColumn(QStringLiteral("A"), 60);
        m.AddColumn(QString(), width, -1, fixed);
        m.AddColumn(QStringLiteral("C"), 60);
        m.AddItem();
        // Declared after the model, so it is destroyed before the model it is attached to.
        CListImpl l;
        l.Attach(&m);
        l.resize(300, 120);
        // Paints into an image through PaintTo, so the list need not be shown, and cuts out header
        // 1 to compare its pixels.
        auto paintHeader = [&] {
            QImage img(l.viewport()->size(), QImage::Format_RGB32);
            QPainter p(&img);
            l.PaintTo(p, img.rect());
            return img.copy(l.HeaderRect(1));
        };
        const QImage plain = paintHeader();
        m.SetSortState(1, true);
        QCOMPARE(l.HeaderShowsSortArrow(1), arrow);
        // The painted header must change exactly when the list says it shows the arrow, so the
        // answer and the drawing cannot drift apart.
        QCOMPARE(paintHeader() != plain, arrow);
        m.SetSortState(2, true);
        QVERIFY(l.HeaderShowsSortArrow(2)); // the sort arrow follows the sort column
        QVERIFY(!l.HeaderShowsSortArrow(1));
    }

    // The width follows how far the pointer has moved since the press, not where it is. With the
    // divider at 141, the press at 138 and the drag to 168 turn 120 into 150.
    void columnResize()
    {
        const int w1 = model().GetColumn(1)->width;
        const int y = list().HeaderHeight() / 2;
        press(QPoint(dividerX(1) - 3, y));
        drag(QPoint(dividerX(1) - 3 + 30, y));
        QCOMPARE(model().GetColumn(1)->width, w1 + 30);
        drag(QPoint(dividerX(1) - 3 - 500, y)); // never below 0
        QCOMPARE(model().GetColumn(1)->width, 0);
        release(QPoint(0, y));
        QVERIFY(model().GetSelectedItems().empty());
        QCOMPARE(model().SortColumn(), -1); // a resize is not a header click

        // pulling the hidden column open from the right half of the divider
        const int w0 = model().GetColumn(0)->width;
        // With column 1 at width 0 both dividers lie at the same x. A press to the right of it
        // takes the hidden column, so that one grows to 40 and column 0 keeps its width.
        press(QPoint(dividerX(0) + 2, y));
        drag(QPoint(dividerX(0) + 2 + 40, y));
        release(QPoint(dividerX(0) + 2 + 40, y));
        QCOMPARE(model().GetColumn(1)->width, 40);
        QCOMPARE(model().GetColumn(0)->width, w0);
    }

    void fixedColumnDoesNotResize()
    {
        const int y = list().HeaderHeight() / 2;
        press(QPoint(dividerX(0) - 2, y));
        drag(QPoint(dividerX(0) + 40, y));
        release(QPoint(dividerX(0) + 40, y));
        QCOMPARE(model().GetColumn(0)->width, 21);
        // The divider of a fixed column is still found by DividerAt; it is the resize that is
        // refused.
        QCOMPARE(list().DividerAt(dividerX(0) - 2), 0);
    }

    void autoFit()
    {
        const QFontMetrics fm(list().font());
        model().SetItemText(6, 1, QStringLiteral("a rather long text that is wider than the title"));
        // The widest text of the column plus 20 pixels, here the long text in row 6.
        const int expected = fm.horizontalAdvance(model().GetItemText(6, 1)) + 20;
        const int y = list().HeaderHeight() / 2;
        // The click that opens the double click presses and releases the divider without moving,
        // so it leaves the width alone before the fit.
        doubleClick(QPoint(dividerX(1) - 2, y));
        QCOMPARE(model().GetColumn(1)->width, expected);
        QVERIFY(codes().contains(LN_DBLCLK));
        // with cell images the image width counts
        QPixmap icon(16, 16);
        icon.fill(Qt::red);
        list().SetImageList({icon});
        model().SetItemImage(6, 1, 0);
        QCOMPARE(list().AutoFitWidth(1), expected + 16);
        // short texts: the title decides
        QCOMPARE(list().AutoFitWidth(4), fm.horizontalAdvance(QStringLiteral("Other")) + 20);
        QVERIFY(!list().AutoFitColumn(0)); // fixed width
    }

    void titleTipThreshold_data()
    {
        QTest::addColumn<int>("extra"); // text width minus (text area width - 1)
        QTest::addColumn<bool>("shown");
        QTest::newRow("as wide as the area minus 1") << 0 << false;
        QTest::newRow("one pixel wider") << 1 << true;
        QTest::newRow("much narrower") << -30 << false;
    }
    // The tip shows once the text is as wide as its area or wider. With a text of 120 pixels,
    // extra 0 gives an area of 121 and no tip, while extra 1 gives an area of 120 and a tip.
    void titleTipThreshold()
    {
        QFETCH(int, extra);
        QFETCH(bool, shown);
        const QString text = QStringLiteral("A title of some length");
        model().SetItemText(2, 4, text);
        const int textWidth = QFontMetrics(list().font()).horizontalAdvance(text);
        // text area = width - 3 - 8 in a column other than the first
        const int areaWidth = textWidth + 1 - extra;
        // The 11 pixels added are the 3 and 8 that the cell keeps free around its text.
        model().SetColumnWidth(4, areaWidth + 11);
        QCOMPARE(list().CellTextRect(2, 4).width(), areaWidth);
        hover(list().CellTextRect(2, 4).center());
        QCOMPARE(list().TitleTip()->isVisible(), shown);
        if (shown) {
            QCOMPARE(list().TitleTip()->Text(), text);
            QCOMPARE(list().TitleTip()->width(), textWidth + 11);
            QCOMPARE(list().TitleTip()->height(), list().RowHeight());
            QCOMPARE(list().TitleTip()->pos(),
                     vp()->mapToGlobal(QPoint(list().CellTextRect(2, 4).left() - 4, list().CellRect(2, 4).top())));
            // hidden on a press, and when the pointer goes to the header
            press(list().CellTextRect(2, 4).center());
            QVERIFY(!list().TitleTip()->isVisible());
            release(list().CellTextRect(2, 4).center());
            // The pointer goes to the tick column and back, so that it enters the cell anew after
            // the press has hidden the tip.
            hover(QPoint(5, 100));
            hover(list().CellTextRect(2, 4).center());
            QVERIFY(list().TitleTip()->isVisible());
            hover(header(4));
            QVERIFY(!list().TitleTip()->isVisible());
        }
    }

    // The text is far wider than the 30-pixel column, but a bar cell draws no text that could be
    // cut off, so no tip appears.
    void titleTipNotForChecksAndBars()
    {
        model().SetColumnWidth(3, 30);
        model().SetItemText(2, 3, QStringLiteral("99999999999999999999"));
        hover(at(2, 3));
        QVERIFY(!list().TitleTip()->isVisible());
    }

    // A bitmap cursor is one made from a picture, used over live links and over dividers that can
    // be moved. Read-only links and the divider of a fixed column keep the plain arrow.
    void linkHover()
    {
        hover(at(3, 2));
        QCOMPARE(vp()->cursor().shape(), Qt::BitmapCursor);
        hover(at(3, 1));
        QCOMPARE(vp()->cursor().shape(), Qt::ArrowCursor);
        model().SetItemFormat(4, 2, CellKind::Link, CellFlag::ReadOnly);
        hover(at(4, 2));
        QCOMPARE(vp()->cursor().shape(), Qt::ArrowCursor);
        // over a divider of a resizable column the resize cursor shows
        hover(QPoint(dividerX(1) - 1, list().HeaderHeight() / 2));
        QCOMPARE(vp()->cursor().shape(), Qt::BitmapCursor);
        hover(QPoint(dividerX(0) - 1, list().HeaderHeight() / 2));
        QCOMPARE(vp()->cursor().shape(), Qt::ArrowCursor);
    }

    void wheel()
    {
        list().SetWheelScrollLines(3);
        auto turn = [&](int delta) {
            // The pixel delta is empty, so the list has to work from the angle delta, where 120 is
            // one notch and a negative value scrolls down.
            QWheelEvent e(QPointF(50, 100), vp()->mapToGlobal(QPointF(50, 100)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(vp(), &e);
        };
        turn(-120);
        QCOMPARE(list().TopRow(), 3);
        turn(-240);
        QCOMPARE(list().TopRow(), 9);
        turn(600);
        QCOMPARE(list().TopRow(), 0); // not above the top
        QCOMPARE(list().verticalScrollBar()->value(), 0);
        // small touchpad deltas add up to whole rows
        for (int i = 0; i < 4; ++i)
            turn(-10);
        // At three rows a notch one row takes 120 / 3 = 40, and four turns of 10 reach just that.
        // Without keeping the remainder, no single turn would ever move the list.
        QCOMPARE(list().TopRow(), 1);
    }

    void smoothScrolling_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("smooth");
        QTest::addColumn<int>("steps"); // value changes until the move is done
        QTest::newRow("arrow down animates in 4 steps") << int(QAbstractSlider::SliderSingleStepAdd) << true << 4;
        QTest::newRow("without smooth scrolling at once") << int(QAbstractSlider::SliderSingleStepAdd) << false << 1;
        // Here -1 means that the number of steps depends on the height of the list and is worked
        // out in the test.
        QTest::newRow("page down animates") << int(QAbstractSlider::SliderPageStepAdd) << true << -1;
        QTest::newRow("to the bottom at once") << int(QAbstractSlider::SliderToMaximum) << true << 1;
    }
    void smoothScrolling()
    {
        QFETCH(int, action);
        QFETCH(bool, smooth);
        QFETCH(int, steps);
        model().SetSmoothScroll(smooth);
        QScrollBar *v = list().verticalScrollBar();
        // The spy must exist before the action, since a move without animation changes the value
        // inside triggerAction.
        QSignalSpy spy(v, &QScrollBar::valueChanged);
        v->triggerAction(QAbstractSlider::SliderAction(action));
        if (steps == 1) {
            QCOMPARE(spy.size(), 1);
        } else {
            // An animated move has changed nothing yet when triggerAction returns; its steps come
            // from the event loop.
            QCOMPARE(spy.size(), 0);
            QVERIFY(list().Animating());
            QTRY_VERIFY(!list().Animating());
            // A page takes one step for each whole row, but no fewer than 4 and no more than 8, so
            // nine visible rows still give 8 steps.
            const int expected = steps > 0 ? steps : std::clamp(list().WholeRows(), 4, 8);
            QCOMPARE(spy.size(), expected);
            QCOMPARE(list().LastAnimationSteps(), expected);
        }
        // The scroll bar counts in pixels, so a multiple of the row height means that no row is
        // cut at the top.
        QCOMPARE(v->value() % list().RowHeight(), 0); // at rest on a whole row
        if (action == QAbstractSlider::SliderSingleStepAdd)
            QCOMPARE(list().TopRow(), 1);
    }

    // A step asked for while another runs is dropped, not queued, so the list ends on row 1 and
    // not on row 2.
    void noNewMoveWhileAnimating()
    {
        QScrollBar *v = list().verticalScrollBar();
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd); // ignored: the first still runs
        QTRY_VERIFY(!list().Animating());
        QCOMPARE(list().TopRow(), 1);
    }

    // The focus moves at once, but the scrolling that brings the row fully into view comes later
    // from the event loop.
    void partlyVisibleRowScrollsIntoViewLater()
    {
        const int frame = list().height() - vp()->height();
        // Room for the header and five and a half rows. The frame is added because resize sets the
        // outer height of the list, not that of the viewport.
        list().resize(list().width(), frame + list().HeaderHeight() + 5 * list().RowHeight() + list().RowHeight() / 2);
        QTRY_COMPARE(list().WholeRows(), 5);
        const int last = list().WholeRows(); // the row cut by the bottom edge
        const QRect cell = list().CellRect(last, 1);
        QVERIFY(cell.bottom() >= vp()->height());
        // Only the upper half of the row is visible, so the click goes 2 pixels below its top
        // edge; the centre lies on the cut.
        click(QPoint(cell.center().x(), cell.top() + 2));
        QCOMPARE(model().FocusRow(), last);
        QCOMPARE(list().TopRow(), 0); // not at once
        QTRY_COMPARE(list().TopRow(), 1);
    }

    // At the right end a narrower last column also shortens the scroll range, so the content
    // shifts under the pointer during the drag. The new width therefore waits for a timer.
    void narrowingAtTheRightEnd()
    {
        model().SetColumnWidth(4, 400);
        QScrollBar *h = list().horizontalScrollBar();
        h->setValue(h->maximum());
        const int w = model().GetColumn(4)->width;
        const int y = list().HeaderHeight() / 2;
        const int x = dividerX(4) - 2;
        QVERIFY(x < vp()->width());
        press(QPoint(x, y));
        drag(QPoint(x - 30, y));
        QCOMPARE(model().GetColumn(4)->width, w); // applied by the timer, not under the pointer
        QTRY_COMPARE(model().GetColumn(4)->width, w - 30);
        // The release must not count the 30 pixels a second time, so the width stays at 370.
        release(QPoint(x - 30, y));
        QCOMPARE(model().GetColumn(4)->width, w - 30);
    }

    void thumbDragDoesNotAnimate()
    {
        QScrollBar *v = list().verticalScrollBar();
        v->setSliderDown(true);
        // Three pixels past the fifth row: once the thumb is let go, the list must settle on row 5
        // and not stay between two rows.
        v->setSliderPosition(5 * list().RowHeight() + 3);
        v->setSliderDown(false);
        QVERIFY(!list().Animating());
        QCOMPARE(list().TopRow(), 5);
        QCOMPARE(v->value(), 5 * list().RowHeight()); // lands on a whole row
    }

    void scrollRanges()
    {
        model().SetColumnWidth(4, 400);
        QScrollBar *v = list().verticalScrollBar();
        QScrollBar *h = list().horizontalScrollBar();
        QVERIFY(v->maximum() > 0);
        // The range is the part of the columns that does not fit: 721 pixels in a viewport of 440
        // would give 281.
        QCOMPARE(h->maximum(), model().TotalColumnWidth() - vp()->width());
        // everything fits: no range, so the scroll bars go away
        model().DeleteAllItems();
        for (int i = 0; i < 3; ++i)
            model().AddItem();
        list().resize(model().TotalColumnWidth() + 40, 400);
        // The wait runs the event loop, so that the resize and the new layout can settle before
        // the range is checked.
        QTRY_COMPARE(v->maximum(), 0);
        QCOMPARE(h->maximum(), 0);
        QTRY_VERIFY(!v->isVisible());
    }

    // For a bar the two colours are taken near its ends, for the box kinds only the first is used.
    // A bar reads the number at the start of its text and holds it between 0 and 100, with 0 when
    // there is none.
    void cellPictures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("left");  // colour near the bar's left end / anywhere in the cell
        QTest::addColumn<QString>("right"); // colour near the bar's right end
        const int bar = int(CellKind::Progress);
        QTest::newRow("bar 250 is full") << bar << "250"
                                         << "green"
                                         << "green";
        QTest::newRow("bar 100 is full") << bar << "100"
                                         << "green"
                                         << "green";
        QTest::newRow("bar 50 is half") << bar << "50"
                                        << "green"
                                        << "none";
        QTest::newRow("bar -3 is empty") << bar << "-3"
                                         << "none"
                                         << "none";
        QTest::newRow("bar without a number is empty") << bar << "abc"
                                                       << "none"
                                                       << "none";
        // The text counts as 75, so the left end is filled and the right end is not, which also
        // shows that it was not taken as 100.
        QTest::newRow("bar with a leading number") << bar << "75%"
                                                   << "green"
                                                   << "none";
        const int three = int(CellKind::ThreeState);
        QTest::newRow("three-state -1 shows the red cross") << three << "-1"
                                                            << "red"
                                                            << "";
        QTest::newRow("three-state 1 shows the green tick") << three << "1"
                                                            << "green"
                                                            << "";
        QTest::newRow("three-state 0 shows an empty box") << three << "0"
                                                          << "none"
                                                          << "";
        const int check = int(CellKind::Check);
        QTest::newRow("check 1 is ticked") << check << "1"
                                           << "green"
                                           << "";
        QTest::newRow("check 0 is empty") << check << "0"
                                          << "none"
                                          << "";
    }
    void cellPictures()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, left);
        QFETCH(QString, right);
        model().SetItemFormat(1, 1, CellKind(kind), 0);
        model().SetItemText(1, 1, text);
        QImage img(vp()->size(), QImage::Format_RGB32);
        {
            // The painter lives in its own block, so it has finished with the image before any
            // pixel is read.
            QPainter p(&img);
            list().PaintTo(p, img.rect());
        }
        auto colourOf = [](QColor c) {
            // A colour counts only when its channel clearly leads both others. White, grey and
            // black have equal channels and so give "none", whatever the background.
            if (c.green() > c.red() + 40 && c.green() > c.blue() + 40)
                return QStringLiteral("green");
            if (c.red() > c.green() + 60 && c.red() > c.blue() + 60)
                return QStringLiteral("red");
            return QStringLiteral("none");
        };
        const QRect cell = list().CellRect(1, 1);
        if (kind == int(CellKind::Progress)) {
            // Leaves out the cell's margin and the bar's frame, so the samples 1 pixel from each
            // end fall on the filling.
            const QRect inside = cell.adjusted(6, 5, -6, -5);
            QCOMPARE(colourOf(img.pixelColor(inside.left() + 1, inside.center().y())), left);
            QCOMPARE(colourOf(img.pixelColor(inside.right() - 1, inside.center().y())), right);
            return;
        }
        // the strip image is centred in the cell: look for its colour there
        QString found = QStringLiteral("none");
        const QRect box(cell.center() - QPoint(8, 8), QSize(16, 16));
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (colourOf(img.pixelColor(x, y)) != QStringLiteral("none"))
                    found = colourOf(img.pixelColor(x, y));
        // A single coloured pixel in the 16 by 16 box is enough, and the last one met decides. An
        // empty box has only neutral pixels and stays "none".
        QCOMPARE(found, left);
    }

    // When the window loses activation, a header press or divider drag in progress is given up,
    // and the moves and the release that still arrive must not finish it.
    void cancelModeEndsGestures()
    {
        const QStringList before = column(1);
        press(header(1));
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(m_list.get(), &deactivate);
        release(header(1));
        QCOMPARE(column(1), before); // the header press was abandoned: no sort
        const int w = model().GetColumn(1)->width;
        const int y = list().HeaderHeight() / 2;
        press(QPoint(dividerX(1) - 2, y));
        QApplication::sendEvent(m_list.get(), &deactivate);
        drag(QPoint(dividerX(1) + 30, y));
        release(QPoint(dividerX(1) + 30, y));
        QCOMPARE(model().GetColumn(1)->width, w);
    }

    void rowTip()
    {
        model().SetItemTip(3, QStringLiteral("ordered on 2026-12-01"));
        QHelpEvent help(QEvent::ToolTip, at(3, 1), vp()->mapToGlobal(at(3, 1)));
        QApplication::sendEvent(vp(), &help);
        // QToolTip shows and hides on its own timers, so both texts are waited for. Over row 4,
        // which has no tip, the old text must go away.
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("ordered on 2026-12-01"));
        QHelpEvent other(QEvent::ToolTip, at(4, 1), vp()->mapToGlobal(at(4, 1)));
        QApplication::sendEvent(vp(), &other);
        QTRY_COMPARE(QToolTip::text(), QString());
    }

    // The handler empties the model while the list is still working on the click. The list must
    // cope with row 2 being gone and still report the release.
    void deleteWhileSelectedRedraws()
    {
        // the owner removes rows from a notification handler
        connect(m_model.get(), &CListCtrlData::notify, this, [this](const ListNotifyInfo &i) {
            if (i.code == LN_LINKCLICK)
                model().DeleteAllItems();
        });
        click(at(2, 2));
        QCOMPARE(model().GetItemCount(), 0);
        QVERIFY(codes().contains(LN_LBUTTONUP));
    }
};

// The class is declared in a source file, so the moc output has to be included at the end for its
// slots to be known to Qt.
CORVALA_TEST_CLASS(TestListImpl)
CORVALA_TEST_MAIN(TestListImpl)
#include "test_list_impl.moc"
