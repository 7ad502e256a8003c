#include "gui/listctrl/list_accessibility_watch.h"

#include "core/listctrl/list_ctrl_data.h"
#include "gui/listctrl/list_accessible.h"
#include "gui/listctrl/list_impl.h"

#include <QAccessible>
#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace corvala {

namespace {

ListAccessibilityWatch::Sink &sink()
{
    static ListAccessibilityWatch::Sink s;
    return s;
}

// Every watch of the process, so that a recorder set by a test reaches them.
QList<ListAccessibilityWatch *> &watches()
{
    static QList<ListAccessibilityWatch *> w;
    return w;
}

ListAccessible *tableOf(CListImpl *list)
{
    return dynamic_cast<ListAccessible *>(QAccessible::queryAccessibleInterface(list));
}

} // namespace

void ListAccessibilityWatch::setSink(Sink s)
{
    sink() = std::move(s);
    for (ListAccessibilityWatch *w : std::as_const(watches()))
        w->follow();
}

void ListAccessibilityWatch::watch(CListImpl *list, CListCtrlData *model)
{
    if (!list)
        return;
    auto *w = list->findChild<ListAccessibilityWatch *>(QString(), Qt::FindDirectChildrenOnly);
    if (!w)
        w = new ListAccessibilityWatch(list);
    w->attach(model);
}

ListAccessibilityWatch::ListAccessibilityWatch(CListImpl *list) : QObject(list), m_list(list)
{
    list->installEventFilter(this);
    watches().append(this);
    QAccessible::installActivationObserver(this);
}

ListAccessibilityWatch::~ListAccessibilityWatch()
{
    QAccessible::removeActivationObserver(this);
    watches().removeOne(this);
}

void ListAccessibilityWatch::attach(CListCtrlData *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_following = false;
    m_model = model;
    follow();
}

void ListAccessibilityWatch::accessibilityActiveChanged(bool)
{
    follow();
}

bool ListAccessibilityWatch::listening()
{
    return sink() || QAccessible::isActive();
}

void ListAccessibilityWatch::follow()
{
    const bool wanted = m_model && listening();
    if (wanted == m_following)
        return;
    m_following = wanted;
    if (!wanted) {
        if (m_model)
            disconnect(m_model, nullptr, this, nullptr);
        return;
    }
    // From here on the model's changes are told; what was handed out before
    // (another model, or rows changed unseen) names nothing now.
    if (ListAccessible *table = tableOf(m_list))
        table->forgetChildren();
    m_focusRow = m_model->FocusRow();
    m_focusColumn = std::max(0, m_model->FocusColumn());
    m_sortColumn = m_model->SortColumn();
    m_sortAscending = m_model->SortAscending();
    connect(m_model, &CListCtrlData::invalidated, this, &ListAccessibilityWatch::onInvalidated);
    connect(m_model, &CListCtrlData::notify, this, &ListAccessibilityWatch::onNotify);
    connect(m_model, &CListCtrlData::checkChanged, this, &ListAccessibilityWatch::onCheckChanged);
    connect(m_model, &CListCtrlData::layoutChanged, this, &ListAccessibilityWatch::onRowsChanged);
}

void ListAccessibilityWatch::send(QAccessibleEvent *event)
{
    if (sink())
        sink()(event);
    else
        QAccessible::updateAccessibility(event);
}

void ListAccessibilityWatch::onRowsChanged()
{
    if (!listening() || !m_model)
        return;
    m_sortColumn = m_model->SortColumn();
    m_sortAscending = m_model->SortAscending();
    if (ListAccessible *table = tableOf(m_list)) {
        // The bridge forgets through modelChange; a recording sink does not
        // pass the event on, so the table forgets here too.
        table->forgetChildren();
        QAccessibleTableModelChangeEvent event(m_list, QAccessibleTableModelChangeEvent::ModelReset);
        send(&event);
    }
    announceFocus();
}

void ListAccessibilityWatch::onInvalidated(int row, int)
{
    if (!listening() || !m_model)
        return;
    // Sorting moves every film to another row while the row count stays:
    // for a screen reader the table is a new one.
    if (row < 0 && (m_model->SortColumn() != m_sortColumn || m_model->SortAscending() != m_sortAscending)) {
        onRowsChanged();
        return;
    }
    announceFocus();
}

void ListAccessibilityWatch::announceFocus()
{
    const int row = m_model->FocusRow();
    const int column = std::max(0, m_model->FocusColumn());
    if (row == m_focusRow && column == m_focusColumn)
        return;
    m_focusRow = row;
    m_focusColumn = column;
    if (!m_list->hasFocus() || row < 0)
        return;
    ListAccessible *table = tableOf(m_list);
    if (QAccessibleInterface *cell = table ? table->cellAt(row, column) : nullptr) {
        QAccessibleEvent event(cell, QAccessible::Focus);
        send(&event);
    }
}

void ListAccessibilityWatch::onNotify(const ListNotifyInfo &info)
{
    if (!listening() || !m_model)
        return;
    if (info.code == LN_CELLCHANGED) {
        // The user's own change; its new value follows after the tick hook.
        m_userRow = info.row;
        m_userColumn = info.column;
        return;
    }
    if (info.code != LN_SELCHANGED)
        return;
    // The notification comes before the list redraws: the focus moves with
    // it, and the focus goes first, as it does in the toolkit's own views.
    announceFocus();
    ListAccessible *table = tableOf(m_list);
    QAccessibleInterface *cell = table ? table->cellAt(info.row, std::max(0, m_model->FocusColumn())) : nullptr;
    if (!cell)
        return;
    QAccessibleEvent event(cell, m_model->GetSelectedItems().size() == 1 ? QAccessible::Selection
                                                                         : QAccessible::SelectionAdd);
    send(&event);
}

void ListAccessibilityWatch::onCheckChanged(int row, int column)
{
    if (!listening() || !m_model)
        return;
    // What the user ticked, or a tick on the row the user is on, is told;
    // select-all ticks thousands of rows, and an event for each would bury
    // the screen reader (its own row is told, and the total says the rest).
    const bool users = row == m_userRow && column == m_userColumn;
    m_userRow = m_userColumn = -1;
    if (!users && row != m_model->FocusRow())
        return;
    ListAccessible *table = tableOf(m_list);
    QAccessibleInterface *cell = table ? table->cellAt(row, column) : nullptr;
    if (!cell)
        return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent checkedEvent(cell, changed);
    send(&checkedEvent);
    // The tick hook has repainted the row: its colours, and so what the row
    // tells, may have changed with it.
    QAccessibleEvent described(cell, QAccessible::DescriptionChanged);
    send(&described);
}

bool ListAccessibilityWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::FocusIn && listening()) {
        // The toolkit announces the list itself once the focus change is
        // done; the cell the keys will act on follows it.
        QTimer::singleShot(0, this, [this] {
            if (!m_model || !m_list->hasFocus() || m_model->FocusRow() < 0)
                return;
            m_focusRow = m_focusColumn = -2; // announce even when it did not move
            announceFocus();
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corvala
