/*
 * Holds the model behind one list control: columns, rows of cells, selection, focus and sort
 * order, with signals that tell a view what to redraw. Cell access goes through place(), which
 * turns a row and a column position into the row and the cell's index in it. A row either owns its
 * cells, taken from the arena, or is sourced: m_source then supplies its contents on demand, and
 * only a few bits for the first cell are kept in the row. The non-const cellAt() turns a sourced
 * row into an owning one, while reads leave it sourced. Clicks and keys end in SelectRow() or
 * cycleCell(), which change the state first and send notifications afterwards. With updates
 * switched off most signals are held back, and SetRedraw(true) makes up for them.
 */
#include "core/listctrl/list_ctrl_data.h"

#include "core/common/text_rules.h"

#include <algorithm>
#include <utility>

namespace corvala {

namespace {

// Ordinal comparison of UTF-16 code units: numbers and dates sort as text,
// upper case before lower case, exactly as the shop's lists always sorted.
bool unitsLess(QStringView a, QStringView b)
{
    // The first differing unit decides, so "10" sorts before "9", and a text that is the start of
    // another sorts before it. An empty view is an empty range and comes first in ascending order.
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    return std::lexicographical_compare(pa, pa + a.size(), pb, pb + b.size());
}

// A click or Space on a check box or three-state cell: the next value.
void cycleText(ListCell &cell, CellKind kind)
{
    // A tick turns any value below 1 into "1" and the rest into "0". A three-state cell goes round
    // -1, 0, 1 and back to -1.
    const int v = decimalValue(cell.text);
    if (kind == CellKind::Check)
        cell.text = v < 1 ? QStringLiteral("1") : QStringLiteral("0");
    else
        cell.text = v < 0 ? QStringLiteral("0") : v == 0 ? QStringLiteral("1") : QStringLiteral("-1");
}

} // namespace

// m_colours is computed from m_system, and members are initialised in the order of their
// declaration, so the class must declare m_system first.
CListCtrlData::CListCtrlData(int controlId, QObject *parent)
    : QObject(parent), m_controlId(controlId), m_colours(makeListColourTable(m_system))
{}

CListCtrlData::~CListCtrlData() = default;

// ---------------------------------------------------------------- columns

int CListCtrlData::AddColumn(const QString &title, int width, int image, bool fixedWidth, CellKind kind, unsigned flags)
{
    ListColumn c;
    c.title = title;
    c.width = std::max(0, width);
    c.image = image;
    c.fixedWidth = fixedWidth;
    c.kind = kind;
    // A column with an image but no title is sized for the image: the width passed in is dropped,
    // and Centre is added before the flags are normalised.
    if (title.isEmpty() && image != -1) {
        c.width = kListStripImageWidth + 5;
        flags |= CellFlag::Centre;
    }
    c.flags = normaliseFlags(flags);
    // The index is the column's slot in a row's cell array. Rows that already own cells are not
    // widened, so their arrays can be shorter than the column count and each access has to check
    // the index.
    c.index = int(m_columns.size());
    m_columns.push_back(c);
    structureChanged();
    emit invalidated(-1, -1);
    return c.index;
}

const ListColumn *CListCtrlData::GetColumn(int position) const
{
    if (position < 0 || position >= int(m_columns.size()))
        return nullptr;
    return &m_columns[size_t(position)];
}

bool CListCtrlData::SetColumnWidth(int position, int width)
{
    if (position < 0 || position >= int(m_columns.size()))
        return false;
    m_columns[size_t(position)].width = std::max(0, width);
    structureChanged();
    return true;
}

bool CListCtrlData::SetColumnTitle(int position, const QString &title)
{
    if (position < 0 || position >= int(m_columns.size()))
        return false;
    m_columns[size_t(position)].title = title;
    return true;
}

int CListCtrlData::TotalColumnWidth() const
{
    int total = 0;
    for (const ListColumn &c : m_columns)
        total += c.width;
    return total;
}

// ---------------------------------------------------------------- rows

ListCell CListCtrlData::newCell(CellKind kind, unsigned flags) const
{
    // The system colours are copied into the cell when it is made. Cells of sourced rows are made
    // anew for each read and so pick up the colours then in force.
    ListCell cell;
    cell.kind = kind;
    cell.flags = cellFlags(normaliseFlags(flags));
    cell.background = m_system.window;
    cell.textColour = m_system.windowText;
    return cell;
}

int CListCtrlData::AddItem(const QString &text, int image, CellKind kind, unsigned flags)
{
    // Kind and flags go to every cell of the row, text and image to the first one only. With no
    // columns yet the row has no cells and the text is dropped.
    ListRow row{std::pmr::vector<ListCell>(m_columns.size(), newCell(kind, flags), &m_cellArena)};
    if (!row.cells.empty()) {
        row.cells[0].text = text;
        row.cells[0].image = cellId(image);
    }
    m_rows.push_back(std::move(row));
    structureChanged();
    return int(m_rows.size()) - 1;
}

// A sourced row starts without cells, so even a long list costs little to fill. Without a source
// nothing is added and the result is -1.
int CListCtrlData::AddSourcedItem()
{
    if (!m_source)
        return -1;
    // The empty cell array takes the arena as its allocator, so that cells
    // the row may be given later come from there like every other row's.
    ListRow row{std::pmr::vector<ListCell>(&m_cellArena)};
    row.sourced = SourcedRow::Sourced;
    m_rows.push_back(std::move(row));
    structureChanged();
    return int(m_rows.size()) - 1;
}

// Turns a row back into a plain sourced one. Tip, data, look and the tick bits are lost too, and
// no signal is sent.
bool CListCtrlData::ResetSourcedItem(int row)
{
    if (!m_source || row < 0 || row >= int(m_rows.size()))
        return false;
    ListRow &r = m_rows[size_t(row)];
    r.cells.clear();
    // clear() alone keeps the capacity; shrinking is what lets the array go back to the arena for
    // other rows.
    r.cells.shrink_to_fit();
    r.tip.clear();
    r.data = 0;
    r.look = 0;
    r.sourced = SourcedRow::Sourced;
    return true;
}

bool CListCtrlData::IsRowSourced(int row) const
{
    return row >= 0 && row < int(m_rows.size()) && (m_rows[size_t(row)].sourced & SourcedRow::Sourced) != 0;
}

// Gives -1 both for a position outside the list and for a row with cells of its own, so a result
// of 0 means exactly the first cell of a sourced row.
int CListCtrlData::sourcedIndex(int row, int column) const
{
    const auto [r, index] = place(row, column);
    return r && (r->sourced & SourcedRow::Sourced) ? index : -1;
}

// Returns a view instead of a string, so that SortItems() can collect a key for each row without
// building a QString for it.
QStringView CListCtrlData::sourcedText(const ListRow &row, int index) const
{
    // Once a tick has been set on the row, its bits take precedence over whatever the source says
    // for the first cell.
    if (index == 0 && (row.sourced & SourcedRow::FirstCellSet))
        return (row.sourced & SourcedRow::FirstCellOn) ? QStringView(u"1") : QStringView(u"0");
    return m_source->cellText(row, index);
}

QString CListCtrlData::sourcedString(const ListRow &row, int index) const
{
    static const QString off = QStringLiteral("0");
    static const QString on = QStringLiteral("1");
    if (index == 0 && (row.sourced & SourcedRow::FirstCellSet))
        return (row.sourced & SourcedRow::FirstCellOn) ? on : off;
    return m_source->cellString(row, index);
}

void CListCtrlData::makeSourcedCell(const ListRow &row, int index, ListCell &cell) const
{
    // The target may be a reused cell from an earlier read, so it is reset in full before the
    // source fills it in.
    cell = newCell(CellKind::Text, 0);
    cell.text = sourcedString(row, index);
    m_source->cellLooks(row, index, m_system, cell);
    // Applied after cellLooks(), so that the row's read-only tick overrides the kind and flags the
    // source chose.
    if (index == 0 && (row.sourced & SourcedRow::FirstCellReadOnly)) {
        cell.kind = CellKind::Check;
        cell.flags = cellFlags(CellFlag::ReadOnly);
    }
}

// Gives a sourced row cells of its own, filled with what the source shows now. From then on the
// source is not asked for this row until ResetSourcedItem().
void CListCtrlData::ownCells(ListRow &row)
{
    // Built in a separate array because makeSourcedCell() still needs the row's bits; they are
    // cleared last. Both arrays use the same arena, so the assignment below hands over the buffer
    // instead of moving cell by cell.
    std::pmr::vector<ListCell> cells(m_columns.size(), ListCell{}, &m_cellArena);
    for (std::size_t i = 0; i < cells.size(); ++i)
        makeSourcedCell(row, int(i), cells[i]);
    row.cells = std::move(cells);
    row.sourced = 0;
}

bool CListCtrlData::DeleteItem(int row)
{
    if (row < 0 || row >= int(m_rows.size()))
        return false;
    m_rows.erase(m_rows.begin() + row);

    // Keep the selection designating the same rows: drop the deleted one and
    // shift the ones above it down by one.
    std::set<int> kept;
    // With rows 2, 5 and 7 selected, deleting row 5 leaves 2 and 6. The set is walked in ascending
    // order, so inserting at the end is the cheap place.
    for (int s : m_selection) {
        if (s < row)
            kept.insert(kept.end(), s);
        else if (s > row)
            kept.insert(kept.end(), s - 1);
    }
    m_selection.swap(kept);

    // Anchor and focus follow the same rule; when they were on the deleted
    // row they stay at its position (the next row), so that the keys carry
    // on from where the user was.
    const int count = int(m_rows.size());
    // With ten rows and the focus on row 9, deleting row 9 leaves nine rows and the focus moves to
    // 8. Deleting the only row leaves a count of 0, which turns position 0 into -1, the value for
    // no row.
    auto adjust = [row, count](int &r) {
        if (r > row)
            --r;
        if (r >= count)
            r = count - 1;
    };
    adjust(m_anchor);
    adjust(m_focusRow);
    if (m_focusRow < 0)
        m_focusColumn = -1;
    structureChanged();
    return true;
}

void CListCtrlData::DeleteAllItems()
{
    // The rows must go before the arena is released, because destroying their cell arrays hands
    // the blocks back to it. Columns and sort state stay.
    m_rows.clear();
    // No cell is left in use: the slabs go back to the system.
    m_cellArena.release();
    m_selection.clear();
    m_anchor = -1;
    m_focusRow = -1;
    m_focusColumn = -1;
    structureChanged();
}

// The pointer leads into the row vector, so adding, deleting or sorting rows can invalidate it. A
// sourced row has an empty cell array here; GetCell() and GetItemText() work for both sorts of
// row.
const ListRow *CListCtrlData::GetRow(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return &m_rows[size_t(row)];
}

// Every cell operation starts here, so the position is checked once and a
// row with cells of its own pays one test of its bits for the source.
std::pair<const ListRow *, int> CListCtrlData::place(int row, int column) const
{
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= int(m_columns.size()))
        return {nullptr, -1};
    return {&m_rows[size_t(row)], m_columns[size_t(column)].index};
}

// The access for writing. A sourced row cannot hold a changed cell, so it gets its own cells
// first, even if the caller then changes only one of them.
ListCell *CListCtrlData::cellAt(int row, int column)
{
    const auto [at, index] = place(row, column);
    if (!at)
        return nullptr;
    ListRow &r = m_rows[size_t(row)];
    if (r.sourced & SourcedRow::Sourced) [[unlikely]]
        ownCells(r);
    if (index < 0 || index >= int(r.cells.size()))
        return nullptr;
    return &r.cells[size_t(index)];
}

const ListCell *CListCtrlData::cellAt(int row, int column) const
{
    const auto [at, index] = place(row, column);
    if (!at)
        return nullptr;
    const ListRow &r = *at;
    if (r.sourced & SourcedRow::Sourced) [[unlikely]] {
        // A sourced row has no cell to point at, so one is made in a small ring of scratch cells.
        // The pointer stays good only until kSourcedCellsAtOnce further reads of sourced cells
        // have come round to the same slot, so callers must not keep it.
        ListCell &cell = m_sourcedCells[m_nextSourcedCell++ % kSourcedCellsAtOnce];
        makeSourcedCell(r, index, cell);
        return &cell;
    }
    if (index < 0 || index >= int(r.cells.size()))
        return nullptr; // the row was added before this column existed
    return &r.cells[size_t(index)];
}

const ListCell *CListCtrlData::GetCell(int row, int column) const
{
    return cellAt(row, column);
}

bool CListCtrlData::SetItemText(int row, int column, const QString &text)
{
    ListCell *c = cellAt(row, column);
    if (!c)
        return false;
    // Writing back the very string a cell already holds (same data, same
    // view) changes nothing; skipping it spares a rebuild the reference
    // counting on every film's texts, which are scattered over the heap.
    if (!(c->text.isSharedWith(text) && c->text.constData() == text.constData() && c->text.size() == text.size()))
        c->text = text;
    return true;
}

// Fetches only the text, which for a sourced row avoids making a whole cell with its looks. A cell
// the row does not have gives an empty string.
QString CListCtrlData::GetItemText(int row, int column) const
{
    const auto [r, index] = place(row, column);
    if (!r)
        return QString();
    if (r->sourced & SourcedRow::Sourced) [[unlikely]] {
        return sourcedString(*r, index);
    }
    return index >= 0 && index < int(r->cells.size()) ? r->cells[size_t(index)].text : QString();
}

bool CListCtrlData::SetItemColours(int row, int column, Rgb background, Rgb textColour)
{
    ListCell *c = cellAt(row, column);
    if (!c)
        return false;
    c->background = background;
    c->textColour = textColour;
    return true;
}

bool CListCtrlData::SetItemImage(int row, int column, int image)
{
    ListCell *c = cellAt(row, column);
    if (!c)
        return false;
    c->image = cellId(image);
    return true;
}

bool CListCtrlData::SetItemFormat(int row, int column, CellKind kind, unsigned flags)
{
    // A read-only tick is the one format a sourced row keeps without cells.
    if (kind == CellKind::Check && cellFlags(flags) == CellFlag::ReadOnly && sourcedIndex(row, column) == 0) {
        m_rows[size_t(row)].sourced |= SourcedRow::FirstCellReadOnly;
        return true;
    }
    // Any other format, or the same one on another column, gives a sourced row its own cells here.
    ListCell *c = cellAt(row, column);
    if (!c)
        return false;
    c->kind = kind;
    c->flags = cellFlags(flags);
    return true;
}

bool CListCtrlData::SetItemFont(int row, int column, int font)
{
    ListCell *c = cellAt(row, column);
    if (!c)
        return false;
    c->font = cellId(font);
    return true;
}

CellKind CListCtrlData::EffectiveKind(int row, int column) const
{
    // Asked for every cell painted or clicked: a sourced row answers from
    // its bits without making the cell.
    const auto [r, index] = place(row, column);
    // A bad row with a valid column still gets the column's own kind; a bad column counts as Text.
    if (!r)
        return column >= 0 && column < int(m_columns.size()) ? m_columns[size_t(column)].kind : CellKind::Text;
    if (r->sourced & SourcedRow::Sourced) [[unlikely]]
        return index == 0 && (r->sourced & SourcedRow::FirstCellReadOnly) ? CellKind::Check
                                                                          : m_columns[size_t(column)].kind;
    // Text in a cell means that no kind was chosen for it, so a Text cell in a Check column still
    // behaves as a check box.
    if (index >= 0 && index < int(r->cells.size()) && r->cells[size_t(index)].kind != CellKind::Text)
        return r->cells[size_t(index)].kind;
    return m_columns[size_t(column)].kind;
}

unsigned CListCtrlData::EffectiveFlags(int row, int column) const
{
    const auto [r, index] = place(row, column);
    if (!r)
        return column >= 0 && column < int(m_columns.size()) ? m_columns[size_t(column)].flags : 0;
    if (r->sourced & SourcedRow::Sourced) [[unlikely]]
        return index == 0 && (r->sourced & SourcedRow::FirstCellReadOnly) ? CellFlag::ReadOnly
                                                                          : m_columns[size_t(column)].flags;
    // Zero flags in a cell mean that the column's flags apply, so a cell cannot cancel them by
    // setting 0.
    if (index >= 0 && index < int(r->cells.size()) && r->cells[size_t(index)].flags != 0)
        return r->cells[size_t(index)].flags;
    return m_columns[size_t(column)].flags;
}

bool CListCtrlData::SetItemCheck(int row, int column, int state, TickNotify notify)
{
    // A tick in the first column is stored in the row's bits, so ticking a long sourced list does
    // not create cells for all its rows.
    if (const auto [r, index] = place(row, column); r && (r->sourced & SourcedRow::Sourced) && index == 0 &&
                                                    EffectiveKind(row, column) == CellKind::Check) [[unlikely]] {
        quint8 &bits = m_rows[size_t(row)].sourced;
        bits = quint8((bits & ~SourcedRow::FirstCellOn) | SourcedRow::FirstCellSet |
                      (state >= 1 ? SourcedRow::FirstCellOn : 0));
        // The hook runs once the new state is stored, so it can read it back, and before
        // checkChanged is emitted. The three-state case below does not call the hook.
        OnItemCheck(row, notify);
        checkDone(row, column);
        return true;
    }
    ListCell *c = cellAt(row, column);
    if (!c)
        return false;
    switch (EffectiveKind(row, column)) {
    case CellKind::Check:
        c->text = state >= 1 ? QStringLiteral("1") : QStringLiteral("0");
        OnItemCheck(row, notify);
        checkDone(row, column);
        return true;
    case CellKind::ThreeState:
        // The state is reduced to its sign: -5 is stored as "-1" and 7 as "1". A check box above
        // knows only 1 and up against the rest.
        c->text = state < 0 ? QStringLiteral("-1") : state == 0 ? QStringLiteral("0") : QStringLiteral("1");
        checkDone(row, column);
        return true;
    default:
        return false;
    }
}

bool CListCtrlData::SetItemData(int row, quint32 data)
{
    if (row < 0 || row >= int(m_rows.size()))
        return false;
    m_rows[size_t(row)].data = data;
    return true;
}

bool CListCtrlData::GetItemData(int row, quint32 *data) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return false;
    // The pointer may be null when the caller only wants to know whether the row exists.
    if (data)
        *data = m_rows[size_t(row)].data;
    return true;
}

bool CListCtrlData::SetItemTip(int row, const QString &tip)
{
    if (row < 0 || row >= int(m_rows.size()))
        return false;
    m_rows[size_t(row)].tip = tip;
    return true;
}

void CListCtrlData::SetRedraw(bool enabled)
{
    // The switch is a single flag, not a counter: one call with true ends any number of calls with
    // false. layoutChanged is sent only on the change from off to on, while a repeated true still
    // asks for a repaint.
    const bool turnedOn = enabled && !m_updatesEnabled;
    m_updatesEnabled = enabled;
    if (turnedOn)
        emit layoutChanged();
    if (enabled)
        emit invalidated(-1, -1);
}

void CListCtrlData::InvalidateItem(int row, int column)
{
    if (m_updatesEnabled)
        emit invalidated(row, column);
}

void CListCtrlData::Invalidate()
{
    if (m_updatesEnabled)
        emit invalidated(-1, -1);
}

void CListCtrlData::checkDone(int row, int column)
{
    // A list filled with updates switched off reports itself as a whole when
    // they come back on; a signal per tick would only slow the filling down.
    if (m_updatesEnabled)
        emit checkChanged(row, column);
}

void CListCtrlData::structureChanged()
{
    // Changes made with updates off are not reported one by one; SetRedraw(true) sends a single
    // layoutChanged for all of them.
    if (m_updatesEnabled)
        emit layoutChanged();
}

// ---------------------------------------------------------------- selection

void CListCtrlData::AddToSelection(int row)
{
    // Rows are mostly added in ascending order (a filter highlighting every
    // row it shows); the end is then the right place to look first.
    if (row >= 0 && row < int(m_rows.size()))
        m_selection.insert(m_selection.end(), row);
}

// True means the selection was set anew and LN_SELCHANGED was sent. False covers a bad row, a row
// that already was the whole selection, and a row that ctrl took out of it.
bool CListCtrlData::SelectRow(int row, int columnPosition, bool shift, bool ctrl)
{
    if (row < 0 || row >= int(m_rows.size()))
        return false;
    const bool range = shift && !m_singleSelect;
    const bool plain = !range && !ctrl;

    if (plain || range) {
        // The selection would come out the same, so only anchor and focus move, and no
        // notification goes out.
        if (m_selection.size() == 1 && *m_selection.begin() == row) {
            m_anchor = row;
            m_focusRow = row;
            m_focusColumn = columnPosition;
            Invalidate();
            return false;
        }
        m_selection.clear();
    } else {
        // Cleared before the lookup, so in a single-selection list ctrl cannot switch a row off;
        // it selects the row like a plain click.
        if (m_singleSelect)
            m_selection.clear();
        auto it = m_selection.find(row);
        if (it != m_selection.end()) {
            m_selection.erase(it);
            m_anchor = row;
            m_focusRow = row;
            m_focusColumn = m_selection.size() <= 1 ? columnPosition : -1;
            Invalidate();
            return false;
        }
    }

    if (range) {
        // The anchor stays put while ranges are drawn from it: with the anchor at 4, row 7 selects
        // 4 to 7, and row 2 after that selects 2 to 4. Without an anchor the range starts at the
        // row itself.
        if (m_anchor == -1)
            m_anchor = row;
        const int lo = std::max(0, std::min(m_anchor, row));
        const int hi = std::min(int(m_rows.size()) - 1, std::max(m_anchor, row));
        for (int r = lo; r <= hi; ++r)
            m_selection.insert(m_selection.end(), r);
    } else {
        m_anchor = row;
        m_selection.insert(row);
    }
    m_focusRow = row;
    // A focused column has a meaning only while at most one row is selected; with several it is
    // -1.
    m_focusColumn = m_selection.size() <= 1 ? columnPosition : -1;
    Notify(LN_SELCHANGED, m_focusRow, m_focusColumn);
    Invalidate();
    return true;
}

bool CListCtrlData::SelectAll()
{
    if (m_singleSelect)
        return false;
    // Rows already selected are simply found again, as the set holds no duplicates. Anchor and
    // focus stay where they were, and no LN_SELCHANGED is sent.
    for (int r = 0; r < int(m_rows.size()); ++r)
        m_selection.insert(m_selection.end(), r);
    Invalidate();
    return true;
}

void CListCtrlData::SelectBand(int first, int last)
{
    m_selection.clear();
    first = std::max(first, 0);
    last = std::min(last, int(m_rows.size()) - 1);
    // The band is cut to the rows that exist. If nothing is left of it, the selection ends up
    // empty but anchor and focus keep their places.
    if (first <= last) {
        for (int r = first; r <= last; ++r)
            m_selection.insert(m_selection.end(), r);
        m_anchor = first;
        m_focusRow = last;
        m_focusColumn = -1;
    }
    Invalidate();
}

void CListCtrlData::ResetSelection()
{
    m_selection.clear();
    m_anchor = -1;
    m_focusRow = -1;
    m_focusColumn = -1;
    Invalidate();
}

// ---------------------------------------------------------------- cells

bool CListCtrlData::cycleCell(int row, int column, CellKind kind)
{
    // As in SetItemCheck(), the first cell of a sourced row is toggled in the row's bits, so a
    // click does not make the row build its cells.
    if (kind == CellKind::Check && sourcedIndex(row, column) == 0) {
        quint8 &bits = m_rows[size_t(row)].sourced;
        const bool on = (bits & SourcedRow::FirstCellSet) && (bits & SourcedRow::FirstCellOn);
        bits =
            quint8((bits & ~SourcedRow::FirstCellOn) | SourcedRow::FirstCellSet | (on ? 0 : SourcedRow::FirstCellOn));
    } else if (ListCell *c = cellAt(row, column)) {
        cycleText(*c, kind);
    } else {
        return false;
    }
    // The new value is stored before anyone is told, so each receiver reads the changed state. The
    // order is LN_CELLCHANGED, then the hook for check boxes, then checkChanged. The cell pointer
    // is not used after this point, since a handler may change the rows.
    Notify(LN_CELLCHANGED, row, column);
    if (kind == CellKind::Check)
        OnItemCheck(row, TickNotify::User);
    checkDone(row, column);
    InvalidateItem(row, -1);
    return true;
}

CListCtrlData::ClickResult CListCtrlData::ClickCell(int row, int columnPosition)
{
    if (!GetCell(row, columnPosition))
        return ClickResult::None;
    // Tested before the kind, so a read-only link reports ReadOnly and sends no LN_LINKCLICK.
    if (EffectiveFlags(row, columnPosition) & CellFlag::ReadOnly)
        return ClickResult::ReadOnly;
    const CellKind kind = EffectiveKind(row, columnPosition);
    switch (kind) {
    case CellKind::Check:
    case CellKind::ThreeState:
        return cycleCell(row, columnPosition, kind) ? ClickResult::Toggled : ClickResult::None;
    case CellKind::Link:
        Notify(LN_LINKCLICK, row, columnPosition);
        return ClickResult::Link;
    default:
        return ClickResult::None;
    }
}

bool CListCtrlData::ToggleFocusCell()
{
    // Without cell focus the key acts on the first column. A focus row of -1 finds no cell, and
    // the call returns false.
    const int column = m_cellFocusMode ? m_focusColumn : 0;
    if (!GetCell(m_focusRow, column))
        return false;
    if (EffectiveFlags(m_focusRow, column) & CellFlag::ReadOnly)
        return false;
    const CellKind kind = EffectiveKind(m_focusRow, column);
    if (kind != CellKind::Check && kind != CellKind::ThreeState)
        return false;
    return cycleCell(m_focusRow, column, kind);
}

void CListCtrlData::OnItemCheck(int row, TickNotify notify)
{
    if (m_checkHook)
        m_checkHook(row, notify);
}

void CListCtrlData::SetItemCheckHook(std::function<void(int, TickNotify)> hook)
{
    m_checkHook = std::move(hook);
}

// ---------------------------------------------------------------- spoken

bool CListCtrlData::SetItemLook(int row, int look)
{
    // The look is stored in one byte. A value such as 300 would be cut to 44, so it is refused
    // instead.
    if (row < 0 || row >= int(m_rows.size()) || look < 0 || look > 0xFF)
        return false;
    m_rows[size_t(row)].look = quint8(look);
    return true;
}

int CListCtrlData::GetItemLook(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return 0;
    return m_rows[size_t(row)].look;
}

QString CListCtrlData::RowDescription(int row) const
{
    // A look without a description gives an empty string. A bad row counts as look 0 and gets the
    // description of that look.
    return m_lookDescriptions.value(GetItemLook(row));
}

bool CListCtrlData::SetColumnSpokenTitle(int position, const QString &title)
{
    if (position < 0 || position >= int(m_columns.size()))
        return false;
    m_columns[size_t(position)].spokenTitle = title;
    return true;
}

// ---------------------------------------------------------------- keys

int CListCtrlData::NavigateKey(NavKey key, int wholeRows, bool shift, bool ctrl)
{
    const int count = int(m_rows.size());
    if (count == 0)
        return -1;
    const int r = std::max(1, wholeRows);
    const int f = m_focusRow;
    int target = f;
    switch (key) {
    case NavKey::Up:
        target = std::max(0, f - 1);
        break;
    case NavKey::Down:
        target = std::min(count - 1, f + 1);
        break;
    case NavKey::PageUp:
        // Paging keeps one row in common with the page before: from row 20 with ten whole rows,
        // PageUp goes to 11 and PageDown to 29.
        target = f < r ? 0 : f - r + 1;
        break;
    case NavKey::PageDown:
        target = std::min(count - 1, f + r - 1);
        break;
    case NavKey::Home:
        target = 0;
        break;
    case NavKey::End:
        target = count - 1;
        break;
    }
    // Without a focus f is -1, and PageDown with a page of one row would leave the target at -1;
    // the clamp makes it row 0.
    target = std::clamp(target, 0, count - 1);
    // With ctrl only the focus moves; selection and anchor stay. Otherwise SelectRow() does the
    // work, and shift extends the range from the anchor.
    if (ctrl) {
        m_focusRow = target;
        Invalidate();
    } else {
        SelectRow(target, m_cellFocusMode ? m_focusColumn : 0, shift, false);
    }
    return target;
}

bool CListCtrlData::MoveFocusColumn(int delta)
{
    if (!m_cellFocusMode || m_columns.empty())
        return false;
    // From no column (-1) a step in either direction lands on column 0. At the edges the column
    // stays, and the result is still true.
    const int c = std::clamp(m_focusColumn + delta, 0, int(m_columns.size()) - 1);
    m_focusColumn = c;
    Invalidate();
    return true;
}

// Finds the next row whose text starts with the letters typed. Given Anna, Bella and Boris with
// the focus on Anna, "b" selects Bella, and an "o" typed soon after makes "bo" and selects Boris.
// The result is -1 when nothing matches and also when the focused row already fits.
int CListCtrlData::TypeAhead(QChar letter, qint64 nowMs)
{
    const int count = int(m_rows.size());
    const int searchColumn = (m_sortColumn >= 0 && m_sortColumn < int(m_columns.size())) ? m_sortColumn : 0;
    auto matches = [&](int row) {
        return GetItemText(row, searchColumn).startsWith(m_typeBuffer, Qt::CaseInsensitive);
    };

    int start = 0;
    // A pause of 800 ms or more starts a new word. If it begins with the same letter as the last
    // one, the search goes on below the focus, so repeating a letter steps through its rows.
    if (!m_typeTimeSet || nowMs - m_typeTime > 799) {
        start = (m_typeBuffer.isEmpty() || m_typeBuffer.at(0) != letter) ? 0 : m_focusRow + 1;
        m_typeBuffer = QString(letter);
    } else {
        start = m_focusRow + 1;
        // A quick repeat of the first letter is not appended: typing "b" twice steps to the next
        // "b" row instead of looking for "bb".
        if (m_typeBuffer.isEmpty() || m_typeBuffer.at(0) != letter)
            m_typeBuffer.append(letter);
        // A longer prefix that the focused row still fulfils must not move on to the next match,
        // so the focus stays and only the time is renewed.
        if (m_typeBuffer.size() >= 2 && m_focusRow >= 0 && m_focusRow < count && matches(m_focusRow)) {
            m_typeTime = nowMs;
            return -1;
        }
    }
    m_typeTime = nowMs;
    m_typeTimeSet = true;

    int found = -1;
    for (int r = std::max(0, start); r < count && found < 0; ++r)
        if (matches(r))
            found = r;
    // Nothing matched from the start row down, so the search wraps round to the top of the list.
    for (int r = 0; r < count && found < 0; ++r)
        if (matches(r))
            found = r;
    if (found < 0)
        return -1;
    SelectRow(found, 0, false, false);
    return found;
}

// ---------------------------------------------------------------- sorting

void CListCtrlData::SetSortState(int column, bool ascending)
{
    m_sortColumn = column;
    m_sortAscending = ascending;
}

bool CListCtrlData::SortItems(int columnPosition)
{
    if (!m_headerShown || !m_sortingEnabled)
        return false;
    const ListColumn *col = GetColumn(columnPosition);
    if (!col)
        return false;
    const int index = col->index;
    // Sorting again by the same column turns the direction round; another column starts ascending.
    if (index == m_sortColumn) {
        m_sortAscending = !m_sortAscending;
    } else {
        m_sortAscending = true;
        m_sortColumn = index;
    }

    // Sorts light pairs of text view and row number instead of whole rows. The views look into the
    // rows' texts, so the rows must stay untouched until the order is settled.
    std::vector<std::pair<QStringView, int>> keys;
    keys.reserve(m_rows.size());
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const ListRow &row = m_rows[size_t(r)];
        QStringView text;
        if (row.sourced & SourcedRow::Sourced)
            text = sourcedText(row, index);
        else if (index < int(row.cells.size()))
            text = row.cells[size_t(index)].text;
        keys.emplace_back(text, r);
    }
    // Descending order swaps the arguments instead of reversing the result, so with the stable
    // sort rows with equal texts keep their previous order in both directions.
    if (m_sortAscending)
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto &a, const auto &b) { return unitsLess(a.first, b.first); });
    else
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto &a, const auto &b) { return unitsLess(b.first, a.first); });

    // The rows are moved in their new order, taking their cell arrays along. Each row number
    // occurs once in the keys, so no row is moved from twice.
    std::vector<ListRow> sorted;
    sorted.reserve(m_rows.size());
    for (const auto &k : keys)
        sorted.push_back(std::move(m_rows[size_t(k.second)]));
    m_rows.swap(sorted);

    // Selection, anchor and focus are row numbers, which now stand for other rows, so they are
    // dropped.
    m_selection.clear();
    m_anchor = -1;
    m_focusRow = -1;
    m_focusColumn = -1;
    Invalidate();
    return true;
}

// ---------------------------------------------------------------- switches

void CListCtrlData::SetHeaderShown(bool on)
{
    // Hiding the header also stops sorting, as SortItems() refuses to run without it.
    m_headerShown = on;
    structureChanged();
}

void CListCtrlData::SetCustomLook(bool on)
{
    m_customLook = on;
    emit lookChanged();
    Invalidate();
}

void CListCtrlData::SetSystemColours(const SystemColours &colours)
{
    m_system = colours;
    // The colour table is derived from the system colours, so the two must be renewed together,
    // before lookChanged lets listeners read them.
    m_colours = makeListColourTable(colours);
    emit lookChanged();
    Invalidate();
}

// ---------------------------------------------------------------- notify

void CListCtrlData::Notify(int code, int row, int columnPosition)
{
    ListNotifyInfo info;
    info.controlId = m_controlId;
    info.code = code;
    info.row = row;
    const ListColumn *col = GetColumn(columnPosition);
    // Receivers get the column's index, not its position. A position that names no column, such as
    // -1 when several rows are selected, is reported as 0.
    info.column = col ? col->index : 0;
    emit notify(info);
    // A double click on a row, not on the empty space below the last one.
    if (code == LN_DBLCLK && row >= 0 && row < GetItemCount())
        emit rowActivated(row);
}

} // namespace corvala
