/*
 * Presents the list widget to assistive technology as a table whose children are numbered headers
 * first, then cells row by row. Header and cell interfaces are made on first request, registered
 * with QAccessible and remembered by id. They store only a position and read the model afresh on
 * each query, so the table has to drop them when rows or columns change place. Clicks, activation
 * and sorting asked for through them are queued to the event loop, while moving the focus happens
 * at once. The factory must be installed before a list's interface is first queried, because
 * QAccessible keeps the interface it made first.
 */
#include "gui/listctrl/list_accessible.h"

#include "core/common/text_rules.h"
#include "core/listctrl/list_speech.h"
#include "gui/listctrl/list_impl.h"

#include <QAccessibleActionInterface>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace corvala {

namespace {

// What a cell and a column header share: a leaf of the list's table, made
// by the table and living as long as the table keeps it.
class ListPartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit ListPartAccessible(CListImpl *list) : m_list(list) {}

    // No QObject stands behind a part, so QAccessible can find it only through the id given at
    // registration.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        // The query goes through QAccessible's cache and so returns the table already in use, not
        // a second one; indexOfChild() compares that pointer with itself.
        return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override {}

protected:
    // Fetched on each call and not stored, so a part follows the list when its model is replaced
    // and turns invalid when there is none.
    CListCtrlData *model() const { return m_list ? m_list->Model() : nullptr; }
    // A rectangle of the list's viewport on the screen.
    QRect onScreen(const QRect &r) const { return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size()); }

    // Weak, because a part can still be asked something after the widget is gone; model() is then
    // null and the queries fall back to empty or invalid answers.
    QPointer<CListImpl> m_list;
};

// A cell interface names a position, not a film: after the rows changed the
// table forgets the interfaces it handed out (forgetChildren) and makes new
// ones on demand.
class ListCellAccessible : public ListPartAccessible, public QAccessibleTableCellInterface {
public:
    ListCellAccessible(CListImpl *list, int row, int column) : ListPartAccessible(list), m_row(row), m_column(column) {}

    bool isValid() const override
    {
        // The upper bounds are tested again here because the model can shrink while the interface
        // is still held. Negative positions need no test: cellAt() refuses them before a cell is
        // made.
        const CListCtrlData *m = model();
        return m && m_row < m->GetItemCount() && m_column < m->GetColumnCount();
    }

    QString text(QAccessible::Text t) const override
    {
        const CListCtrlData *m = model();
        if (!m)
            return QString();
        // The name belongs to the single cell, but the description belongs to the row, so all
        // cells of one row describe themselves alike.
        switch (t) {
        case QAccessible::Name:
            return spokenCellText(*m, m_row, m_column);
        case QAccessible::Description:
            return m->RowDescription(m_row);
        default:
            return QString();
        }
    }
    QRect rect() const override { return isValid() ? onScreen(m_list->CellRect(m_row, m_column)) : QRect(); }

    // A tick box is a check box in its row: the Linux bridge passes on
    // checked but not checkable, so only the role tells a screen reader
    // that an unticked box can be ticked.
    QAccessible::Role role() const override
    {
        // The order of the tests matters: isCheckCell() uses the model without checking it, so
        // isValid() has to come first.
        const CListCtrlData *m = model();
        return m && isValid() && isCheckCell() ? QAccessible::CheckBox : QAccessible::Cell;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        const CListCtrlData *m = model();
        if (!m || !isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.selected = m->IsSelected(m_row);
        s.focusable = true;
        // Uses the same clamped column as focusCell(), so the cell handed out as the focus also
        // reports itself focused. With a focus column of -1 that is column 0.
        s.focused = m_list->hasFocus() && m_row == m->FocusRow() && m_column == focusColumn(*m);
        s.multiSelectable = !m->SingleSelect();
        s.extSelectable = !m->SingleSelect();
        // The header covers the top of the viewport, so a row scrolled beneath it counts as
        // hidden. In a viewport 300 high with a header of 24, only y from 24 to 299 is visible.
        const QRect visible(0, m_list->HeaderHeight(), m_list->viewport()->width(),
                            m_list->viewport()->height() - m_list->HeaderHeight());
        if (!m_list->CellRect(m_row, m_column).intersects(visible)) {
            s.offscreen = true;
            s.invisible = true;
        }
        const unsigned flags = m->EffectiveFlags(m_row, m_column);
        const int value = decimalValue(m->GetItemText(m_row, m_column));
        switch (m->EffectiveKind(m_row, m_column)) {
        case CellKind::Check:
            s.checkable = true;
            // Zero and negative values are unticked here; a two-state box has no mixed state.
            s.checked = value >= 1;
            s.readOnly = (flags & CellFlag::ReadOnly) != 0;
            break;
        case CellKind::ThreeState:
            s.checkable = true;
            // The sign selects the state: 1 is ticked, 0 unticked and -1 mixed, which is reported
            // without checked.
            s.checked = value > 0;
            s.checkStateMixed = value < 0;
            s.readOnly = (flags & CellFlag::ReadOnly) != 0;
            break;
        case CellKind::Link:
            s.linked = true;
            break;
        default:
            break;
        }
        return s;
    }

    // The casts matter because the result is a void pointer: each base class lies at its own
    // offset in the object, and a plain this would make the caller use the wrong part of it.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // Selection is kept by row, so the column plays no part and a selected row has all its cells
    // selected.
    bool isSelected() const override
    {
        const CListCtrlData *m = model();
        return m && m->IsSelected(m_row);
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        // With the header hidden headerAt() returns null, and the list stays empty instead of
        // carrying a null entry.
        auto *t = tableOf();
        QAccessibleInterface *h = t ? t->headerAt(m_column) : nullptr;
        return h ? QList<QAccessibleInterface *>{h} : QList<QAccessibleInterface *>{};
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    // A tick box toggles; every other cell presses, which is Enter on its
    // row. A read-only tick box offers nothing: a click would leave it as it
    // is. Focusing a cell moves the list's focus to its row as the arrow
    // keys do.
    QStringList actionNames() const override
    {
        const CListCtrlData *m = model();
        if (!m || !isValid())
            return {};
        QStringList names;
        const CellKind kind = m->EffectiveKind(m_row, m_column);
        if (kind == CellKind::Check || kind == CellKind::ThreeState) {
            if (!(m->EffectiveFlags(m_row, m_column) & CellFlag::ReadOnly))
                names << toggleAction();
        } else {
            names << pressAction();
        }
        names << setFocusAction();
        return names;
    }
    // The click runs once the screen reader has its answer: a tick can
    // bring the disk warning and an activated order its own boxes, and a
    // modal box opened inside the request would hold the screen reader
    // waiting for an answer while it should be reading the box.
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        // Copies are taken because this interface may be forgotten before the timer fires. The
        // list is also the timer's context object, so the call is dropped if the list is destroyed
        // first.
        const QPointer<CListImpl> list = m_list;
        const int row = m_row;
        const int column = m_column;
        // A press on a tick box is accepted as a toggle too, although actionNames() offers only
        // the toggle there.
        if (name == toggleAction() || (name == pressAction() && isCheckCell())) {
            QTimer::singleShot(0, list, [list, row, column] { list->PerformClick(row, column); });
        } else if (name == pressAction()) {
            QTimer::singleShot(0, list, [list, row] { list->ActivateRow(row); });
        } else if (name == setFocusAction()) {
            m_list->MoveFocusTo(m_row, m_column);
        }
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name == toggleAction())
            return {QStringLiteral("Space")};
        if (name == pressAction())
            return {QStringLiteral("Return")};
        return {};
    }

private:
    ListAccessible *tableOf() const { return static_cast<ListAccessible *>(table()); }
    // Requires a model; callers test isValid() beforehand.
    bool isCheckCell() const
    {
        const CellKind kind = model()->EffectiveKind(m_row, m_column);
        return kind == CellKind::Check || kind == CellKind::ThreeState;
    }
    int focusColumn(const CListCtrlData &m) const { return std::max(0, m.FocusColumn()); }

    int m_row;
    int m_column;
};

// A column header: its title (or what the column is called when the header
// is only an image); pressing it sorts the list as a click on it does.
class ListHeaderAccessible : public ListPartAccessible {
public:
    ListHeaderAccessible(CListImpl *list, int column) : ListPartAccessible(list), m_column(column) {}

    bool isValid() const override
    {
        const CListCtrlData *m = model();
        // Hiding the header invalidates its parts even though the columns still exist.
        return m && m->HeaderShown() && m_column < m->GetColumnCount();
    }
    QString text(QAccessible::Text t) const override
    {
        const CListCtrlData *m = model();
        return m && t == QAccessible::Name ? spokenColumnTitle(*m, m_column) : QString();
    }
    QRect rect() const override { return isValid() ? onScreen(m_list->HeaderRect(m_column)) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            s.invalid = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // There is no table cell interface to offer, which is why indexOfChild() has to recognise
        // headers by their role.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        const CListCtrlData *m = model();
        // A list that does not sort offers no action, since a press would have nothing to do.
        return m && m->SortingEnabled() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        if (name != pressAction() || !isValid())
            return;
        const QPointer<CListImpl> list = m_list;
        const int column = m_column;
        // Sorting can make the accessibility watch call forgetChildren(), which deletes this very
        // object. Queuing lets doAction() return first, and the copied column keeps the call
        // independent of it.
        QTimer::singleShot(0, list, [list, column] { list->SortByColumn(column); });
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    int m_column;
};

// Packs the row into the upper and the column into the lower 32 bits: row 2, column 3 becomes
// 0x0000000200000003. The quint32 casts keep a sign from spreading into the other half; cellAt()
// passes only positions within range.
quint64 cellKey(int row, int column)
{
    return (quint64(quint32(row)) << 32) | quint32(column);
}

// Null for any other object lets QAccessible go on to its remaining factories.
QAccessibleInterface *listFactory(const QString &, QObject *object)
{
    if (auto *list = qobject_cast<CListImpl *>(object))
        return new ListAccessible(list);
    return nullptr;
}

} // namespace

void installListAccessibility()
{
    // A function-local static is initialised once, so repeated calls do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(listFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

ListAccessible::ListAccessible(CListImpl *list) : QAccessibleWidget(list, QAccessible::Table) {}

ListAccessible::~ListAccessible()
{
    // The parts are owned by QAccessible's registry, not by the maps of ids, so they would outlive
    // the table if they were not deleted here.
    forgetChildren();
}

CListImpl *ListAccessible::list() const
{
    // The unchecked cast holds because listFactory() creates this interface for a CListImpl only;
    // a null widget stays null.
    return static_cast<CListImpl *>(widget());
}

CListCtrlData *ListAccessible::model() const
{
    return list() ? list()->Model() : nullptr;
}

// Deletes the interfaces as well as the ids, so a pointer obtained earlier from child(), cellAt()
// or headerAt() must not be used after this call.
void ListAccessible::forgetChildren()
{
    for (QAccessible::Id id : std::as_const(m_cells))
        QAccessible::deleteAccessibleInterface(id);
    for (QAccessible::Id id : std::as_const(m_headers))
        QAccessible::deleteAccessibleInterface(id);
    m_cells.clear();
    m_headers.clear();
}

// The details of the change are ignored: even one inserted row shifts the positions below it, so
// everything is dropped and made again when asked for.
void ListAccessible::modelChange(QAccessibleTableModelChangeEvent *)
{
    forgetChildren();
}

// Zero while the header is hidden, which moves the first cell to child index 0; child() and
// indexOfChild() both rely on this offset.
int ListAccessible::headerCount() const
{
    const CListCtrlData *m = model();
    return m && m->HeaderShown() ? m->GetColumnCount() : 0;
}

int ListAccessible::rowCount() const
{
    const CListCtrlData *m = model();
    return m ? m->GetItemCount() : 0;
}

int ListAccessible::columnCount() const
{
    const CListCtrlData *m = model();
    return m ? m->GetColumnCount() : 0;
}

int ListAccessible::childCount() const
{
    return headerCount() + rowCount() * columnCount();
}

QAccessibleInterface *ListAccessible::child(int index) const
{
    const int headers = headerCount();
    if (index < 0)
        return nullptr;
    if (index < headers)
        return headerAt(index);
    const int columns = columnCount();
    if (columns == 0)
        return nullptr;
    // With 3 columns and a shown header, index 7 is cell 4, hence row 4 / 3 = 1 and column 4 % 3 =
    // 1. An index past the end gives a row that cellAt() refuses.
    const int cell = index - headers;
    return cellAt(cell / columns, cell % columns);
}

int ListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    if (child->role() == QAccessible::ColumnHeader) {
        // The general interface does not tell a header's column, so the header is looked up by
        // identity among those handed out. The key is checked again because columns may have gone,
        // or the header been hidden, since then.
        for (auto it = m_headers.constBegin(); it != m_headers.constEnd(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key() < headerCount() ? it.key() : -1;
        return -1;
    }
    auto *cell = const_cast<QAccessibleInterface *>(child)->tableCellInterface();
    // A cell of another table would otherwise get an index that means a different cell here.
    if (!cell || cell->table() != this)
        return -1;
    if (cell->rowIndex() >= rowCount() || cell->columnIndex() >= columnCount())
        return -1;
    // The inverse of child(): row 1, column 1 of 3 columns with a header gives 3 + 1 * 3 + 1 = 7.
    // The two have to change together.
    return headerCount() + cell->rowIndex() * columnCount() + cell->columnIndex();
}

QAccessibleInterface *ListAccessible::cellAt(int row, int column) const
{
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return nullptr;
    const quint64 key = cellKey(row, column);
    auto it = m_cells.constFind(key);
    // The id is resolved anew because the registry may have dropped the interface; then a new one
    // is made and its id replaces the old. Otherwise repeated requests return the same object, so
    // clients can compare pointers.
    if (it != m_cells.constEnd())
        if (QAccessibleInterface *known = QAccessible::accessibleInterface(it.value()))
            return known;
    auto *cell = new ListCellAccessible(list(), row, column);
    // Registration hands ownership to QAccessible; the table keeps just the id needed to find or
    // delete the cell later.
    m_cells.insert(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

QAccessibleInterface *ListAccessible::headerAt(int column) const
{
    if (column < 0 || column >= headerCount())
        return nullptr;
    auto it = m_headers.constFind(column);
    if (it != m_headers.constEnd())
        if (QAccessibleInterface *known = QAccessible::accessibleInterface(it.value()))
            return known;
    auto *header = new ListHeaderAccessible(list(), column);
    m_headers.insert(column, QAccessible::registerAccessibleInterface(header));
    return header;
}

QAccessibleInterface *ListAccessible::childAt(int x, int y) const
{
    CListImpl *l = list();
    if (!l || !l->Model())
        return nullptr;
    // The point arrives in screen coordinates, while the hit test works in those of the viewport.
    const CListImpl::Hit hit = l->HitTest(l->viewport()->mapFromGlobal(QPoint(x, y)));
    if (hit.header)
        return headerAt(hit.column);
    if (hit.row >= 0 && hit.column >= 0)
        return cellAt(hit.row, hit.column);
    // Empty space belongs to no child, so the point is left to the table itself.
    return nullptr;
}

// Tells where the focus stands in the model, whether or not the widget has the keyboard;
// focusChild() adds that condition.
QAccessibleInterface *ListAccessible::focusCell() const
{
    const CListCtrlData *m = model();
    if (!m || m->FocusRow() < 0)
        return nullptr;
    return cellAt(m->FocusRow(), std::max(0, m->FocusColumn()));
}

QAccessibleInterface *ListAccessible::focusChild() const
{
    return list() && list()->hasFocus() ? focusCell() : nullptr;
}

QAccessible::State ListAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    if (const CListCtrlData *m = model()) {
        s.multiSelectable = !m->SingleSelect();
        s.extSelectable = !m->SingleSelect();
    }
    return s;
}

void *ListAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

int ListAccessible::selectedRowCount() const
{
    const CListCtrlData *m = model();
    return m ? int(m->GetSelectedItems().size()) : 0;
}

QList<int> ListAccessible::selectedRows() const
{
    const CListCtrlData *m = model();
    if (!m)
        return {};
    return QList<int>(m->GetSelectedItems().begin(), m->GetSelectedItems().end());
}

int ListAccessible::selectedCellCount() const
{
    // Whole rows are selected, so 3 selected rows of 4 columns make 12 cells.
    return selectedRowCount() * columnCount();
}

QList<QAccessibleInterface *> ListAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    const int columns = columnCount();
    // Creates and registers an interface for each selected cell not yet known: 1000 rows of 8
    // columns leave up to 8000 of them until forgetChildren() runs.
    for (int row : selectedRows())
        for (int c = 0; c < columns; ++c)
            cells << cellAt(row, c);
    return cells;
}

QString ListAccessible::columnDescription(int column) const
{
    const CListCtrlData *m = model();
    return m ? spokenColumnTitle(*m, column) : QString();
}

QString ListAccessible::rowDescription(int row) const
{
    const CListCtrlData *m = model();
    return m ? m->RowDescription(row) : QString();
}

bool ListAccessible::isRowSelected(int row) const
{
    const CListCtrlData *m = model();
    return m && m->IsSelected(row);
}

// A screen reader adds or removes rows the way Ctrl with a click does, so the
// owner hears of added rows as it does from the mouse.
bool ListAccessible::selectRow(int row)
{
    CListCtrlData *m = model();
    if (!m || row < 0 || row >= m->GetItemCount())
        return false;
    // The same call also deselects in unselectRow(), so it flips the row's state. Without this
    // test, selecting a row that is already selected would remove it.
    if (!m->IsSelected(row))
        m->SelectRow(row, 0, false, true);
    // The answer is read back from the model, so it reports the state the row ended in and not
    // merely that the call was made.
    return m && m->IsSelected(row);
}

bool ListAccessible::unselectRow(int row)
{
    CListCtrlData *m = model();
    if (!m || row < 0 || row >= m->GetItemCount())
        return false;
    // The mirror of selectRow(): a row that is not selected is left alone, since the flip would
    // add it, and the result is still true.
    if (m->IsSelected(row))
        m->SelectRow(row, 0, false, true);
    return !m->IsSelected(row);
}

} // namespace corvala
