#include "core/selection/tick_rule.h"

#include "core/common/text_rules.h"
#include "core/listviews/film_list_view.h"
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"
#include "core/member/capacity.h"
#include "core/selection/film_prefetch.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <type_traits>
#include <vector>

namespace corvala {

namespace {

// A select-all ticks every row through the tick rule, one row at a time.
// Two parts of the rule are costly when repeated for a hundred thousand rows,
// so while a batch is open they are kept aside and settled once at its end,
// with the same outcome as settling them at every row:
// - the total is rounded to its text at every step ("%.2fG", read back before
//   the next film is added); in a batch the rounding is done on numbers and
//   the text written once;
// - the order's id set is an ordered tree, and inserting ids in row order
//   walks it at random; in a batch membership is answered by a flat table and
//   the tree receives the changes in id order.
class TickBatch {
public:
    TickBatch(MainState &state, std::size_t rows) : m_state(state), m_outer(s_open)
    {
        m_value = capacity::readBackGb(state.selectionView().totalText);
        const std::set<int> &ids = state.draft().selected;
        std::size_t capacity = 64;
        while (capacity < (ids.size() + rows) * 2)
            capacity *= 2;
        m_slots.resize(capacity);
        for (int id : ids) {
            Slot &slot = m_slots[slotFor(id)];
            slot = Slot{id, true, true, true};
        }
        s_open = this;
    }
    ~TickBatch()
    {
        s_open = m_outer;
        settleIds();
        if (m_changed)
            m_state.setTotalText(capacity::formatTotal(m_lastSum));
    }
    TickBatch(const TickBatch &) = delete;
    TickBatch &operator=(const TickBatch &) = delete;

    static TickBatch *openFor(const MainState &state)
    {
        return s_open && &s_open->m_state == &state ? s_open : nullptr;
    }

    double total() const { return m_value; }

    // The row being ticked right now and what its caller read of its film,
    // when the caller read it (nullptr otherwise).
    const KnownRow *known() const { return m_known; }
    void setKnown(const KnownRow *row) { m_known = row; }
    void setTotal(double gb)
    {
        m_lastSum = gb;
        m_value = capacity::totalReadBack(gb);
        m_changed = true;
    }

    // As std::set::insert(id).second and erase(id) != 0 on the order's ids.
    bool insertId(int id)
    {
        Slot &slot = m_slots[slotFor(id)];
        if (slot.used && slot.present)
            return false;
        slot.id = id;
        slot.used = true;
        slot.present = true;
        return true;
    }
    bool eraseId(int id)
    {
        Slot &slot = m_slots[slotFor(id)];
        if (!slot.used || !slot.present)
            return false;
        slot.present = false;
        return true;
    }

private:
    struct Slot {
        int id = 0;
        bool used = false;
        bool present = false;    // in the set as the batch leaves it
        bool wasPresent = false; // in the set as the batch found it
    };

    std::size_t slotFor(int id) const
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = (std::size_t(quint32(id)) * 0x9E3779B1u) & mask;
        while (m_slots[i].used && m_slots[i].id != id)
            i = (i + 1) & mask;
        return i;
    }

    void settleIds()
    {
        std::vector<int> added;
        std::vector<int> removed;
        for (const Slot &slot : m_slots) {
            if (!slot.used || slot.present == slot.wasPresent)
                continue;
            (slot.present ? added : removed).push_back(slot.id);
        }
        std::sort(removed.begin(), removed.end());
        std::sort(added.begin(), added.end());
        m_state.changeSelectedFilms(removed, added);
    }

    MainState &m_state;
    TickBatch *m_outer;
    std::vector<Slot> m_slots; // size a power of two, at most half used
    const KnownRow *m_known = nullptr;
    double m_value = 0.0;
    double m_lastSum = 0.0;
    bool m_changed = false;
    static thread_local TickBatch *s_open;
};

thread_local TickBatch *TickBatch::s_open = nullptr;

// The parts of the tick rule a batch keeps aside, answered by the open
// batch when there is one (looked up once per tick) and by the state else.
double totalValue(const MainState &state, const TickBatch *batch)
{
    return batch ? batch->total() : capacity::readBackGb(state.selectionView().totalText);
}

void setTotal(MainState &state, TickBatch *batch, double gb)
{
    if (batch)
        batch->setTotal(gb);
    else
        state.setTotalText(capacity::formatTotal(gb));
}

bool addSelectedId(MainState &state, TickBatch *batch, int id)
{
    return batch ? batch->insertId(id) : state.addSelectedFilm(id);
}

bool removeSelectedId(MainState &state, TickBatch *batch, int id)
{
    return batch ? batch->eraseId(id) : state.removeSelectedFilm(id);
}

// Read in place: a copy of the cell's text would count references on it
// twice per tick.
int tickValue(const CListCtrlData &list, int row)
{
    const ListCell *cell = list.GetCell(row, 0);
    return cell ? decimalValue(cell->text) : 0;
}

// The film's size as the tick rule reads it; the caller's reading when it
// made one for this very row and film (the same text read by the same rule).
double tickedSize(const TickBatch *batch, int row, int id, const FilmRecord &film)
{
    if (batch)
        if (const KnownRow *known = batch->known(); known && known->row == row && known->id == id)
            return known->sizeGb;
    return atofValue(film.text(FilmField::SizeGb));
}

int rowOf(int row)
{
    return row;
}
int rowOf(const KnownRow &row)
{
    return row.row;
}

// Ticking a row reads its cells, its film's index entry, record and size
// text, which in a large catalogue lie all over the heap: one wait for memory
// after another. Walking the rows, this asks for them a few rows ahead, in
// stages, so each is at hand when the rule gets there.
template <typename Rows>
void prefetchAhead(const MainState &state, const Rows &rows, std::size_t i, bool sizesKnown)
{
    const CListCtrlData &list = state.filmList();
    const auto idAt = [&](std::size_t k) {
        quint32 data = 0;
        list.GetItemData(rowOf(rows[k]), &data);
        return int(data);
    };
    if (i + 16 < rows.size())
        state.catalogue().prefetch(idAt(i + 16));
    if (i + 8 < rows.size()) {
        if (const ListRow *r = list.GetRow(rowOf(rows[i + 8]))) {
            // The tick repaints every cell of the row.
            const char *cells = reinterpret_cast<const char *>(r->cells.data());
            const std::size_t bytes = r->cells.size() * sizeof(ListCell);
            for (std::size_t at = 0; at < bytes; at += 64)
                __builtin_prefetch(cells + at);
        }
        prefetchFilmRecord(state.catalogue(), idAt(i + 8));
    }
    if (!sizesKnown && i + 4 < rows.size())
        prefetchFilmSizeText(state.catalogue(), idAt(i + 4));
}

// The ticking half of select-all, shared by every command that ticks many
// rows: each unticked row through the tick rule without a message, in one
// batch, then the gauge and one message if the disks overflow.
void tickRows(MainState &state, const std::vector<int> &rows)
{
    setTicksQuietly(state, rows, true);
    state.updateCapacityGaugeFill();
    const double c = std::fabs(capacity::readBackGb(state.selectionView().capacityText));
    const double t = std::fabs(capacity::readBackGb(state.selectionView().totalText));
    if (c - t < capacity::kWarningMarginGb)
        state.ui().messageBox(capacity::overflowCaption(), capacity::overflowText(t - c));
}

const KnownRow *knownOf(int)
{
    return nullptr;
}
const KnownRow *knownOf(const KnownRow &row)
{
    return &row;
}

// Both forms of setTicksQuietly: plain rows, or rows whose film's size the
// caller read already, which the batch hands to the tick rule row by row.
template <typename Rows>
void tickQuietly(MainState &state, const Rows &rows, bool ticked)
{
    constexpr bool sizesKnown = std::is_same_v<typename Rows::value_type, KnownRow>;
    CListCtrlData &list = state.filmList();
    TickBatch batch(state, rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        prefetchAhead(state, rows, i, sizesKnown);
        const int row = rowOf(rows[i]);
        if ((tickValue(list, row) > 0) == ticked)
            continue;
        batch.setKnown(knownOf(rows[i]));
        list.SetItemCheck(row, 0, ticked ? 1 : 0, TickNotify::Quiet);
        batch.setKnown(nullptr);
    }
}

} // namespace

int onTickChanged(MainState &state, int row, TickNotify notify)
{
    CListCtrlData &list = state.filmList();
    quint32 data = 0;
    if (!list.GetItemData(row, &data))
        return 0;
    const int id = int(data);
    FilmRecord *film = state.editCatalogue().find(id);
    // While a row is being added it is not bound to its film yet: filling the
    // list never changes the total.
    if (!film)
        return 0;

    const bool ticked = tickValue(list, row) > 0;
    const int changed = film->selected != (ticked ? 1 : 0) ? id : 0;
    film->selected = ticked ? 1 : 0;
    TickBatch *batch = TickBatch::openFor(state);
    const double total = totalValue(state, batch);
    const double size = tickedSize(batch, row, id, *film);
    if (ticked) {
        if (!addSelectedId(state, batch, id)) {
            paintFilmRowAfterTick(list, row, true, film->watched != 0);
            return changed;
        }
        setTotal(state, batch, total + size);
        paintFilmRowAfterTick(list, row, true, film->watched != 0);
        if (notify == TickNotify::User) {
            const double cap = capacity::readBackGb(state.selectionView().capacityText);
            const double left = cap - total - size;
            if (left < capacity::kWarningMarginGb)
                state.ui().messageBox(capacity::overflowCaption(), capacity::overflowText(-left));
            state.updateCapacityGauge();
        }
        return changed;
    }

    // Only a film that was counted is taken off the total: unticking a row
    // that never counted must not lower it.
    if (removeSelectedId(state, batch, id))
        setTotal(state, batch, total - size);
    paintFilmRowAfterTick(list, row, false, film->watched != 0);
    if (notify == TickNotify::User)
        state.updateCapacityGauge();
    return changed;
}

void selectAllOrNone(MainState &state)
{
    state.closeDetailPane();
    state.closeRelatedPanel();
    CListCtrlData &list = state.filmList();
    // Copy: ticking never changes the selection, but stay safe if a hook does.
    const std::set<int> &highlighted = list.GetSelectedItems();
    const std::vector<int> rows(highlighted.begin(), highlighted.end());

    if (state.selectionView().checkButtonChecks) {
        tickRows(state, rows);
    } else {
        setTicksQuietly(state, rows, false);
    }
    list.Invalidate();
    state.filmListRebuilt();
    state.updateCapacityGauge();
}

void setTicksQuietly(MainState &state, const std::vector<int> &rows, bool ticked)
{
    tickQuietly(state, rows, ticked);
}

void setTicksQuietly(MainState &state, const std::vector<KnownRow> &rows, bool ticked)
{
    tickQuietly(state, rows, ticked);
}

void tickFilms(MainState &state, const std::set<int> &ids)
{
    CListCtrlData &list = state.filmList();
    std::vector<int> rows;
    for (int row = 0, n = list.GetItemCount(); row < n; ++row) {
        quint32 data = 0;
        if (list.GetItemData(row, &data) && ids.count(int(data)))
            rows.push_back(row);
    }
    if (rows.empty())
        return;
    tickRows(state, rows);
    list.Invalidate();
    state.filmListRebuilt();
    state.updateCapacityGauge();
}

} // namespace corvala
