// The film list as a screen reader sees it (offscreen): a table with the
// list's headers, cells that read as they are shown, rows that say what
// their colours mean, a toggle on the tick box that runs the same tick path
// as a click, and the events a screen reader follows as the keyboard moves
// and ticks change; then the keys Space and Enter and the focus frame.
//
// The fixture is the film list itself (its columns, rows and looks from the
// list view) over four films, with a stand-in for the order's tick rule
// that records what reaches it and repaints the row as the rule does.

#include "core/catalogue/film_record.h"
#include "core/listviews/film_list_view.h"
#include "gui/listctrl/list_accessibility_watch.h"
#include "gui/listctrl/list_accessible.h"
#include "gui/listctrl/list_impl.h"
#include "support/film_records.h"
#include "support/test_runner.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <memory>

using namespace corvala;
using namespace corvala::testing;

namespace {

struct Heard {
    QAccessible::Event type;
    int row;
    int column;
    bool checkedChanged;
    friend bool operator==(const Heard &, const Heard &) = default;
};

} // namespace

Q_DECLARE_METATYPE(Heard)

namespace QTest {
template <>
char *toString(const Heard &h)
{
    return qstrdup(QByteArray("Heard(0x" + QByteArray::number(int(h.type), 16) + ", " + QByteArray::number(h.row) +
                              ", " + QByteArray::number(h.column) + (h.checkedChanged ? ", checked)" : ")")));
}
} // namespace QTest

class TestListAccessible : public QObject {
    Q_OBJECT

    std::unique_ptr<CListCtrlData> m_model;
    std::unique_ptr<CListImpl> m_list;
    FilmCatalogue m_catalogue;
    QList<QPair<int, int>> m_ticks; // (row, notify) that reached the tick rule
    QList<ListNotifyInfo> m_notes;
    QList<Heard> m_heard;

    CListCtrlData &model() { return *m_model; }
    CListImpl &list() { return *m_list; }
    QAccessibleInterface *table() { return QAccessible::queryAccessibleInterface(m_list.get()); }
    QAccessibleInterface *cell(int row, int column) { return table()->tableInterface()->cellAt(row, column); }

    // Films 11 to 14, listed in this order: a plain film, a watched one, a
    // recommended (highlighted) one and a ticked one; popularity texts as
    // the catalogue may carry them.
    void fill(bool orderBrowsing = false)
    {
        struct Row {
            int id;
            const char16_t *title;
            const char16_t *popularity;
            int watched, highlighted, selected;
        };
        const Row rows[] = {
            {11, u"霸王别姬", u"87", 0, 0, 0},
            {12, u"活着", u"250", 1, 0, 0},
            {13, u"【推荐】大红灯笼高高挂", u"", 0, 1, 0},
            {14, u"英雄", u"-3", 0, 0, 1},
        };
        for (const Row &r : rows) {
            FilmRecord f = film(r.id, QStringLiteral("剧情"));
            f.setChineseName(QString::fromUtf16(r.title));
            f.setPopularity(QString::fromUtf16(r.popularity));
            f.watched = r.watched;
            f.highlighted = r.highlighted;
            f.selected = r.selected;
            m_catalogue.insert(f);
            addFilmRow(model(), f, orderBrowsing);
        }
    }

    QList<int> codes() const
    {
        QList<int> out;
        for (const ListNotifyInfo &n : m_notes)
            out << n.code;
        return out;
    }

    // An accessible action as the platform bridge runs it: the answer goes
    // back at once, the click follows from the event loop.
    void act(QAccessibleInterface *iface, const QString &name)
    {
        iface->actionInterface()->doAction(name);
        QCoreApplication::processEvents();
    }

    void focusList()
    {
        list().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_list.get()));
        list().setFocus();
        QTRY_VERIFY(list().hasFocus());
        QCoreApplication::processEvents(); // the focus-in announcement runs after the focus change
        m_heard.clear();
    }

    // Pixels of the text colour on the lines just inside a row's top edge
    // (the most on one of them): the dots of the focus frame.
    int framePixels(int row)
    {
        const QImage image = list().viewport()->grab().toImage();
        const QRect r = list().CellRect(row, 1);
        const QColor dots = list().palette().color(QPalette::Active, QPalette::Text);
        int most = 0;
        for (int y = r.top(); y <= r.top() + 3; ++y) {
            int count = 0;
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)) == dots)
                    ++count;
            most = std::max(most, count);
        }
        return most;
    }

private slots:
    void init()
    {
        m_model = std::make_unique<CListCtrlData>(1000);
        m_list = std::make_unique<CListImpl>();
        QVERIFY(list().Attach(m_model.get()));
        addFilmListColumns(model(), false);
        m_catalogue = FilmCatalogue();
        m_ticks.clear();
        m_notes.clear();
        m_heard.clear();
        // The tick rule's part the rows depend on: a bound film follows its
        // tick box and its row is repainted; rows being added are not bound.
        model().SetItemCheckHook([this](int row, TickNotify notify) {
            quint32 id = 0;
            FilmRecord *f = model().GetItemData(row, &id) ? m_catalogue.find(int(id)) : nullptr;
            if (!f)
                return;
            m_ticks.append({row, int(notify)});
            f->selected = model().GetItemText(row, FilmColumn::Tick) == u"1" ? 1 : 0;
            paintFilmRowAfterTick(model(), row, f->selected != 0, f->watched != 0);
        });
        connect(m_model.get(), &CListCtrlData::notify, this, [this](const ListNotifyInfo &i) { m_notes.append(i); });
        ListAccessibilityWatch::setSink([this](QAccessibleEvent *e) {
            QAccessibleInterface *iface = e->accessibleInterface();
            QAccessibleTableCellInterface *c = iface ? iface->tableCellInterface() : nullptr;
            const bool checked = e->type() == QAccessible::StateChanged &&
                                 static_cast<QAccessibleStateChangeEvent *>(e)->changedStates().checked;
            m_heard.append({e->type(), c ? c->rowIndex() : -1, c ? c->columnIndex() : -1, checked});
        });
        list().resize(900, 300);
        list().show();
        QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    }

    void cleanup()
    {
        ListAccessibilityWatch::setSink({});
        m_list.reset();
        m_model.reset();
    }

    void tableOfRowsAndColumns()
    {
        fill();
        QAccessibleInterface *t = table();
        QVERIFY(t);
        QCOMPARE(t->role(), QAccessible::Table);
        QAccessibleTableInterface *ti = t->tableInterface();
        QVERIFY(ti);
        QCOMPARE(ti->rowCount(), 4);
        QCOMPARE(ti->columnCount(), FilmColumn::Count);
        const QStringList headers{
            "选中", "类别",    "中文名 (单击可排序)", "英文名", "上映日期", "IMDB", "人气", "容量(G)", "格式",
            "字幕", "更新日期"};
        QStringList fromCells, fromDescriptions;
        for (int c = 0; c < ti->columnCount(); ++c) {
            // the way the platform bridge asks: the header cells of the first row's cell
            const QList<QAccessibleInterface *> h = ti->cellAt(0, c)->tableCellInterface()->columnHeaderCells();
            QCOMPARE(h.size(), 1);
            QCOMPARE(h[0]->role(), QAccessible::ColumnHeader);
            fromCells << h[0]->text(QAccessible::Name);
            fromDescriptions << ti->columnDescription(c);
        }
        QCOMPARE(fromCells, headers);
        QCOMPARE(fromDescriptions, headers);
        // headers first, then the cells row by row, each found where it is
        QCOMPARE(t->childCount(), FilmColumn::Count * 5);
        QCOMPARE(t->child(2)->text(QAccessible::Name), QStringLiteral("中文名 (单击可排序)"));
        QAccessibleInterface *title = ti->cellAt(2, FilmColumn::ChineseName);
        QCOMPARE(t->child(FilmColumn::Count * 3 + FilmColumn::ChineseName), title);
        QCOMPARE(t->indexOfChild(title), FilmColumn::Count * 3 + FilmColumn::ChineseName);
        QCOMPARE(title->parent(), t);
        QVERIFY(!ti->cellAt(4, 0));
        QVERIFY(!ti->cellAt(0, FilmColumn::Count));
        // the cell under a point of the screen
        const QPoint centre = list().viewport()->mapToGlobal(list().CellRect(1, FilmColumn::Category).center());
        QCOMPARE(t->childAt(centre.x(), centre.y()), ti->cellAt(1, FilmColumn::Category));
        QVERIFY(title->rect().contains(list().viewport()->mapToGlobal(list().CellRect(2, 2).center())));
    }

    void cellsReadAsShown_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("name");
        QTest::newRow("title") << 0 << int(FilmColumn::ChineseName) << "霸王别姬";
        QTest::newRow("category") << 0 << int(FilmColumn::Category) << "剧情";
        QTest::newRow("popularity as its number") << 0 << int(FilmColumn::Popularity) << "87";
        // the bar is full above 100 and empty below 0 or without a number
        QTest::newRow("popularity over 100") << 1 << int(FilmColumn::Popularity) << "100";
        QTest::newRow("popularity empty") << 2 << int(FilmColumn::Popularity) << "0";
        QTest::newRow("popularity negative") << 3 << int(FilmColumn::Popularity) << "0";
        QTest::newRow("tick box says nothing, its state does") << 3 << int(FilmColumn::Tick) << "";
        QTest::newRow("size") << 1 << int(FilmColumn::Size) << "04.37";
    }
    void cellsReadAsShown()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, name);
        fill();
        QCOMPARE(cell(row, column)->text(QAccessible::Name), name);
        QCOMPARE(cell(row, column)->role(), column == FilmColumn::Tick ? QAccessible::CheckBox : QAccessible::Cell);
    }

    void rowsSayWhatTheirColoursMean_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("description");
        QTest::newRow("plain") << 0 << false << "";
        QTest::newRow("watched") << 1 << false << "已看过";
        QTest::newRow("recommended") << 2 << false << "热门推荐";
        QTest::newRow("ticked") << 3 << true << "已选中";
    }
    void rowsSayWhatTheirColoursMean()
    {
        QFETCH(int, row);
        QFETCH(bool, checked);
        QFETCH(QString, description);
        fill();
        const QAccessible::State tick = cell(row, FilmColumn::Tick)->state();
        QVERIFY(tick.checkable);
        QCOMPARE(bool(tick.checked), checked);
        QVERIFY(!tick.readOnly);
        QVERIFY(!cell(row, FilmColumn::Category)->state().checkable);
        // every cell of the row carries the description, and so does the row
        for (int c : {int(FilmColumn::Tick), int(FilmColumn::ChineseName), int(FilmColumn::UpdateDate)})
            QCOMPARE(cell(row, c)->text(QAccessible::Description), description);
        QCOMPARE(table()->tableInterface()->rowDescription(row), description);
    }

    void toggleRunsTheTickPath()
    {
        fill();
        QAccessibleActionInterface *action = cell(1, FilmColumn::Tick)->actionInterface();
        QVERIFY(action);
        QVERIFY(action->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        QVERIFY(!action->actionNames().contains(QAccessibleActionInterface::pressAction()));

        action->doAction(QAccessibleActionInterface::toggleAction());
        // nothing yet: a warning box the tick may bring must not open while
        // the screen reader waits for the action's answer
        QVERIFY(m_ticks.isEmpty());
        QCoreApplication::processEvents();
        // what a click on the tick box gives the owner: the row selected with
        // the tick column (the film list shows related films from it), the
        // changed cell, the user's tick for the rule, the release
        QCOMPARE(codes(), (QList<int>{LN_SELCHANGED, LN_CELLCHANGED, LN_LBUTTONUP}));
        QCOMPARE(m_notes[0].row, 1);
        QCOMPARE(m_notes[0].column, int(FilmColumn::Tick));
        QCOMPARE(m_ticks, (QList<QPair<int, int>>{{1, int(TickNotify::User)}}));
        QCOMPARE(m_catalogue.find(12)->selected, 1);
        QVERIFY(cell(1, FilmColumn::Tick)->state().checked);
        QCOMPARE(cell(1, FilmColumn::ChineseName)->text(QAccessible::Description), QStringLiteral("已选中"));

        // and back: the watched film shows its watched look again
        m_notes.clear();
        act(cell(1, FilmColumn::Tick), QAccessibleActionInterface::toggleAction());
        QCOMPARE(codes(), (QList<int>{LN_CELLCHANGED, LN_LBUTTONUP}));
        QCOMPARE(m_ticks.last(), qMakePair(1, int(TickNotify::User)));
        QVERIFY(!cell(1, FilmColumn::Tick)->state().checked);
        QCOMPARE(model().RowDescription(1), QStringLiteral("已看过"));
    }

    void readOnlyTickOffersNoToggle()
    {
        // browsing an order: every tick box is read-only
        fill(true);
        QAccessibleInterface *tick = cell(0, FilmColumn::Tick);
        QVERIFY(tick->state().readOnly);
        QVERIFY(!tick->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        // asked anyway, the click path leaves the box as a click does
        act(tick, QAccessibleActionInterface::toggleAction());
        QVERIFY(m_ticks.isEmpty());
        QCOMPARE(model().GetItemText(0, FilmColumn::Tick), QStringLiteral("0"));
        QVERIFY(!codes().contains(LN_CELLCHANGED));
    }

    void pressOpensTheFilm_data()
    {
        QTest::addColumn<int>("column");
        QTest::newRow("on the title") << int(FilmColumn::ChineseName);
        QTest::newRow("on another cell of the row") << int(FilmColumn::Format);
    }
    void pressOpensTheFilm()
    {
        QFETCH(int, column);
        fill();
        QAccessibleActionInterface *action = cell(2, column)->actionInterface();
        QVERIFY(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
        act(cell(2, column), QAccessibleActionInterface::pressAction());
        // the title link's click, as the mouse gives it
        QCOMPARE(codes(), (QList<int>{LN_SELCHANGED, LN_LINKCLICK, LN_LBUTTONUP}));
        QCOMPARE(m_notes[1].row, 2);
        QCOMPARE(m_notes[1].column, int(FilmColumn::ChineseName));
        QVERIFY(m_ticks.isEmpty());
    }

    void headerPressSorts()
    {
        fill();
        QAccessibleInterface *header = table()->child(FilmColumn::ChineseName);
        act(header, QAccessibleActionInterface::pressAction());
        QCOMPARE(model().SortColumn(), int(FilmColumn::ChineseName));
        QVERIFY(model().SortAscending());
        // the same position now names another film
        QCOMPARE(cell(0, FilmColumn::ChineseName)->text(QAccessible::Name), QStringLiteral("【推荐】大红灯笼高高挂"));
    }

    void eventsFollowTheKeyboard()
    {
        fill();
        focusList();
        const auto focus = QAccessible::Focus;
        QTest::keyClick(m_list.get(), Qt::Key_Down); // from no focus row to the first
        QCOMPARE(m_heard, (QList<Heard>{{focus, 0, 0, false}, {QAccessible::Selection, 0, 0, false}}));

        m_heard.clear();
        QTest::keyClick(m_list.get(), Qt::Key_Down, Qt::ControlModifier); // the focus alone moves
        QCOMPARE(m_heard, (QList<Heard>{{focus, 1, 0, false}}));

        m_heard.clear();
        QTest::keyClick(m_list.get(), Qt::Key_Space); // ticks the focus row
        QCOMPARE(m_heard, (QList<Heard>{{QAccessible::StateChanged, 1, 0, true},
                                        {QAccessible::DescriptionChanged, 1, 0, false}}));
        QCOMPARE(m_ticks, (QList<QPair<int, int>>{{1, int(TickNotify::User)}}));

        m_heard.clear();
        QTest::keyClick(m_list.get(), Qt::Key_End, Qt::ShiftModifier); // rows added to the selection
        QCOMPARE(m_heard, (QList<Heard>{{focus, 3, 0, false}, {QAccessible::SelectionAdd, 3, 0, false}}));

        // A command ticking many rows (select-all) is heard on the user's
        // row only: an event per row would bury the screen reader.
        m_heard.clear();
        for (int row = 0; row < 4; ++row)
            model().SetItemCheck(row, FilmColumn::Tick, 1, TickNotify::Quiet);
        QCOMPARE(m_heard, (QList<Heard>{{QAccessible::StateChanged, 3, 0, true},
                                        {QAccessible::DescriptionChanged, 3, 0, false}}));
    }

    void tickInAHighlightedBlockIsHeard()
    {
        // A click inside a block of highlighted rows ticks before the focus
        // reaches its row (the block narrows on release): the user's tick is
        // heard all the same.
        fill();
        focusList();
        QTest::keyClick(m_list.get(), Qt::Key_Down);
        QTest::keyClick(m_list.get(), Qt::Key_End, Qt::ShiftModifier);
        m_heard.clear();
        act(cell(1, FilmColumn::Tick), QAccessibleActionInterface::toggleAction());
        QCOMPARE(m_ticks, (QList<QPair<int, int>>{{1, int(TickNotify::User)}}));
        QVERIFY(m_heard.contains(Heard{QAccessible::StateChanged, 1, 0, true}));
        QCOMPARE(model().GetSelectedItems(), std::set<int>{1});
    }

    void newRowsAreANewTable()
    {
        fill();
        focusList();
        QTest::keyClick(m_list.get(), Qt::Key_Down);
        QAccessibleInterface *before = cell(0, FilmColumn::ChineseName);
        QCOMPARE(before->text(QAccessible::Name), QStringLiteral("霸王别姬"));
        m_heard.clear();
        // a rebuild as the filter makes it: updates off, rows replaced, on again
        model().SetRedraw(false);
        model().DeleteAllItems();
        FilmRecord f = film(21, QStringLiteral("动作"));
        f.setChineseName(QStringLiteral("卧虎藏龙"));
        addFilmRow(model(), f, false);
        model().SetRedraw(true);
        QCOMPARE(m_heard.value(0).type, QAccessible::TableModelChanged);
        // the interfaces handed out before are gone; the new ones read the new rows
        QCOMPARE(table()->tableInterface()->rowCount(), 1);
        QCOMPARE(cell(0, FilmColumn::ChineseName)->text(QAccessible::Name), QStringLiteral("卧虎藏龙"));
        QVERIFY(!cell(1, FilmColumn::ChineseName));
    }

    void spaceTicksAndEnterOpens()
    {
        fill();
        focusList();
        QTest::keyClick(m_list.get(), Qt::Key_Down);
        QTest::keyClick(m_list.get(), Qt::Key_Down);
        m_notes.clear();
        QTest::keyClick(m_list.get(), Qt::Key_Space);
        QCOMPARE(m_ticks, (QList<QPair<int, int>>{{1, int(TickNotify::User)}}));
        QCOMPARE(codes(), QList<int>{LN_CELLCHANGED});

        m_notes.clear();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(m_list.get(), &enter);
        QVERIFY(enter.isAccepted());
        // the row is the only highlighted one already: only the link's click
        // and the release, as a click on its title gives
        QCOMPARE(codes(), (QList<int>{LN_LINKCLICK, LN_LBUTTONUP}));
        QCOMPARE(m_notes[0].row, 1);
        QCOMPARE(m_notes[0].column, int(FilmColumn::ChineseName));
        QCOMPARE(m_ticks.size(), 1); // Enter does not tick
    }

    void enterWithoutARowGoesToTheWindow()
    {
        fill();
        focusList();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
        QApplication::sendEvent(m_list.get(), &enter);
        QVERIFY(!enter.isAccepted());
        QVERIFY(m_notes.isEmpty());
    }

    void enterOnARowWithoutLinkIsADoubleClick()
    {
        // the order history: text cells only, a double click opens an order
        CListCtrlData history(1033);
        list().Attach(&history);
        history.AddColumn(QStringLiteral("历史定单号"), 90);
        history.AddColumn(QStringLiteral("状态"), 60);
        for (const char *number : {"2403150001", "2403160002"})
            history.AddItem(QString::fromLatin1(number));
        QList<ListNotifyInfo> notes;
        connect(&history, &CListCtrlData::notify, this, [&](const ListNotifyInfo &i) { notes.append(i); });
        focusList();
        QTest::keyClick(m_list.get(), Qt::Key_End);
        notes.clear();
        QTest::keyClick(m_list.get(), Qt::Key_Return);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0].code, LN_DBLCLK);
        QCOMPARE(notes[0].row, 1);
        QCOMPARE(table()->tableInterface()->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("2403160002"));
        list().Attach(m_model.get());
    }

    void focusRowAlwaysFramed()
    {
        fill();
        QTest::keyClick(m_list.get(), Qt::Key_Down);
        list().clearFocus();
        QCOMPARE(framePixels(0), 0); // no frame without the focus
        focusList();
        QVERIFY(framePixels(0) > list().viewport()->width() / 4);
        // Ctrl moves the focus off the highlighted row: the frame goes with it
        QTest::keyClick(m_list.get(), Qt::Key_Down, Qt::ControlModifier);
        QVERIFY(!model().IsSelected(1));
        QCOMPARE(framePixels(0), 0);
        QVERIFY(framePixels(1) > list().viewport()->width() / 4);
    }
};

CORVALA_TEST_CLASS(TestListAccessible)
CORVALA_TEST_MAIN(TestListAccessible)
#include "test_list_accessible.moc"
