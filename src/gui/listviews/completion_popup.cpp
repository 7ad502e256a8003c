/*
 * Keeps a suggestion list in step with a line edit without taking its focus. Typing runs
 * refresh(), which asks the completion source for matches, rebuilds the rows and has place() fit
 * the window to the screen. The keys arrive through an event filter on the edit and go to
 * handleKey(), which moves the highlight, takes a row or closes the list. A second filter on the
 * edit's window closes the popup when that window moves, resizes, hides or loses activation. Both
 * Enter and a click end in take().
 */
#include "gui/listviews/completion_popup.h"

#include "core/listviews/custom_auto_complete.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace corvala {

namespace {

// Measures a Chinese character along with Latin letters, because a fallback font may draw it
// taller than the list font's own height; 4 pixels of air are added.
int rowHeightFor(const QFontMetrics &fm)
{
    const int glyphs = fm.boundingRect(QStringLiteral("阿Ag")).height();
    return std::max(fm.height(), glyphs) + 4;
}

} // namespace

CompletionPopup::CompletionPopup(QLineEdit *edit, const CCustomAutoComplete &list)
    : QFrame(edit, Qt::ToolTip | Qt::FramelessWindowHint), m_edit(edit), m_source(list), m_list(new QListWidget(this))
{
    // A window of its own so it can hang below the edit over anything, but
    // one that never takes the focus from the edit.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_list);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view assume one size for all rows, which holds because refresh() gives each item
    // the same height.
    m_list->setUniformItemSizes(true);
    // itemEntered is emitted only with mouse tracking on; otherwise hovering would highlight
    // nothing.
    m_list->setMouseTracking(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setTextElideMode(Qt::ElideRight);
    // The pointer over a row highlights it, as in a native drop-down.
    connect(m_list, &QListWidget::itemEntered, m_list, [this](QListWidgetItem *item) { m_list->setCurrentItem(item); });
    connect(m_list, &QListWidget::itemClicked, this, &CompletionPopup::take);
    // textEdited fires for the user's typing but not for setText(), so taking a suggestion doesn't
    // open the list again.
    connect(edit, &QLineEdit::textEdited, this, &CompletionPopup::refresh);
    edit->installEventFilter(this);
    m_window = edit->window();
    if (m_window && m_window != edit)
        m_window->installEventFilter(this);
}

QStringList CompletionPopup::suggestions() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->text();
    return out;
}

int CompletionPopup::currentRow() const
{
    return m_list->currentItem() ? m_list->currentRow() : -1;
}

void CompletionPopup::refresh()
{
    // The QPointer turns null once the edit is destroyed.
    if (!m_edit)
        return;
    const QStringList found = m_source.matching(m_edit->text(), kMaxSuggestions);
    if (found.isEmpty()) {
        dismiss();
        return;
    }
    m_list->clear();
    // Every row as tall as the tallest script in the list needs: a Latin
    // title may come first, and the Chinese ones after it must not be cut.
    const QFontMetrics fm(m_list->font());
    const int rowHeight = rowHeightFor(fm);
    for (const QString &title : found) {
        auto *item = new QListWidgetItem(title, m_list);
        item->setSizeHint(QSize(fm.horizontalAdvance(title) + 8, rowHeight));
    }
    // Nothing highlighted yet: Enter still belongs to the edit until the
    // user picks a row.
    m_list->setCurrentRow(-1);
    m_list->clearSelection();
    // Comes after the rows are filled in, as the size depends on them, and before show(), so the
    // window appears in its final place.
    place();
    if (!isVisible())
        show();
    raise();
}

void CompletionPopup::dismiss()
{
    hide();
    m_list->clear();
}

void CompletionPopup::place()
{
    const QFontMetrics fm(m_list->font());
    const int rowHeight = rowHeightFor(fm);
    const int rows = std::min(m_list->count(), kVisibleRows);
    // Frame line plus layout margin on both sides: with a line width of 1 that is 2 * (1 + 1) = 4.
    const int frame = 2 * (lineWidth() + 1);
    int height = rows * rowHeight + frame;
    int width = m_edit->width();
    // Wide enough for the titles shown, within reason.
    int widest = 0;
    // Only the first 50 titles are measured, which bounds the work; a longer title further down is
    // elided.
    for (int i = 0; i < m_list->count() && i < 50; ++i)
        widest = std::max(widest, fm.horizontalAdvance(m_list->item(i)->text()));
    if (m_list->count() > kVisibleRows)
        widest += m_list->verticalScrollBar()->sizeHint().width();
    // At least as wide as the edit and at most twice that. With an edit of 200, a widest title of
    // 300 gives 300 + 16 + 4 = 320, while one of 500 is held to 400.
    width = std::max(width, std::min(widest + 16 + frame, 2 * m_edit->width()));

    QPoint below = m_edit->mapToGlobal(QPoint(0, m_edit->height()));
    if (const QScreen *screen = m_edit->screen()) {
        const QRect avail = screen->availableGeometry();
        // QRect::bottom() is the last row inside, hence the + 1. If the list doesn't fit below, it
        // goes above the edit when its full height fits there; otherwise it stays below, cut to
        // the room left but not under one row.
        if (below.y() + height > avail.bottom() + 1) {
            const QPoint above = m_edit->mapToGlobal(QPoint(0, 0));
            if (above.y() - height >= avail.top())
                below.setY(above.y() - height);
            else
                height = std::max(rowHeight + frame, avail.bottom() + 1 - below.y());
        }
        // Shifts left until the right edges meet, but not past the screen's left edge.
        if (below.x() + width > avail.right() + 1)
            below.setX(std::max(avail.left(), avail.right() + 1 - width));
    }
    setGeometry(QRect(below, QSize(width, height)));
}

void CompletionPopup::moveCurrent(int delta)
{
    const int count = m_list->count();
    if (count == 0)
        return;
    int row = currentRow();
    // With nothing highlighted, moving down counts from before the first row and moving up from
    // after the last. Of 20 rows, Down gives row 0, Page Down (11) row 10, Up row 19 and Page Up
    // row 9. After that, moves stop at the ends and don't wrap.
    if (row < 0)
        row = delta > 0 ? std::min(delta, count) - 1 : std::max(0, count + delta);
    else
        row = std::clamp(row + delta, 0, count - 1);
    m_list->setCurrentRow(row);
    m_list->scrollToItem(m_list->item(row));
}

void CompletionPopup::take(QListWidgetItem *item)
{
    if (!item || !m_edit)
        return;
    // Copied first, because dismiss() clears the list and so deletes the item.
    const QString text = item->text();
    dismiss();
    m_edit->setText(text);
    m_edit->setFocus();
    emit suggestionTaken(text);
}

bool CompletionPopup::handleKey(QKeyEvent *event)
{
    // One row less than a full view, so a row of the previous page stays in sight.
    const int page = std::max(1, kVisibleRows - 1);
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        // The first press only opens the list and highlights nothing. The key is consumed even
        // when there are no matches.
        if (!isOpen()) {
            refresh();
            return true;
        }
        moveCurrent(event->key() == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        if (!isOpen())
            return false;
        moveCurrent(event->key() == Qt::Key_PageDown ? page : -page);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!isOpen())
            return false;
        if (currentRow() >= 0) {
            take(m_list->currentItem());
            return true;
        }
        // No row picked: the list goes and Enter does what it does in the
        // edit (the window's search).
        dismiss();
        return false;
    case Qt::Key_Escape:
        if (!isOpen())
            return false;
        dismiss();
        return true;
    default:
        return false;
    }
}

bool CompletionPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (handleKey(static_cast<QKeyEvent *>(event)))
                return true;
            break;
        case QEvent::ShortcutOverride: {
            // Esc and Enter must reach the edit while the list is open, not
            // a window shortcut or the dialog's default button.
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which then
            // comes through this filter again and reaches handleKey().
            if (isOpen() && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)) {
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::FocusOut:
        case QEvent::Hide:
            dismiss();
            break;
        default:
            break;
        }
    } else if (watched == m_window) {
        // The popup is placed in screen coordinates and wouldn't follow the window, so it closes.
        // The event itself still goes on to the window.
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
        case QEvent::WindowStateChange:
            dismiss();
            break;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace corvala
