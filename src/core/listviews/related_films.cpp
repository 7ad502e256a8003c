/*
 * Fills the related list for one film and carries ticks from it to the film list. The two lists
 * are matched by film id, not by row number: a step across reads the id from the row data of one
 * list and searches the other for it. Ticks reach the film list with a user notification, while
 * the related list's own ticks are set quietly. The caller's set of ordered films decides what
 * counts as ticked, and the returned change tells the window what to do with its panel.
 */
#include "core/listviews/related_films.h"

#include "core/catalogue/film_record.h"
#include "core/common/text_rules.h"
#include "core/listviews/film_list_view.h"

namespace corvala {

namespace {

// A row without data gives 0, which both handlers of the related list take as "no film" and leave
// at once.
int filmIdOfRow(const CListCtrlData &list, int row)
{
    quint32 data = 0;
    return list.GetItemData(row, &data) ? int(data) : 0;
}

// Scans from the top and stops at the first match, so the cost grows with the row count; -1 means
// no row carries the film.
int findRowOfFilm(const CListCtrlData &list, int id)
{
    const int count = list.GetItemCount();
    for (int row = 0; row < count; ++row) {
        quint32 data = 0;
        if (list.GetItemData(row, &data) && int(data) == id)
            return row;
    }
    return -1;
}

} // namespace

int addRelatedRow(CListCtrlData &relatedList, const FilmRecord &film)
{
    const int row = relatedList.AddItem(QString(), -1, CellKind::Text, 0);
    if (row < 0)
        return -1;
    relatedList.SetItemCheck(row, FilmColumn::Tick, film.selected, TickNotify::Quiet);
    fillFilmRowCells(relatedList, row, film);
    relatedList.SetItemData(row, quint32(film.id));
    return row;
}

RelatedListChange chooseRelatedFilms(CListCtrlData &relatedList, RelatedFilmIndex &index, int filmId,
                                     const FilmCatalogue &catalogue, const RelatedExclusions &excluded,
                                     bool relatedSwitchOn)
{
    if (!relatedSwitchOn)
        return RelatedListChange::None;
    relatedList.DeleteAllItems();
    // This comes before the check for an unknown film, so the first call with the switch on fixes
    // the index and its exclusions even when that call ends with an empty list.
    if (!index.isBuilt())
        index.build(catalogue, excluded);
    if (!catalogue.contains(filmId)) {
        relatedList.Invalidate();
        return RelatedListChange::None;
    }

    const std::set<int> chosen = index.choose(filmId, catalogue, excluded);
    if (chosen.empty()) {
        relatedList.Invalidate();
        return RelatedListChange::Hide;
    }
    for (const int id : chosen) {
        if (const FilmRecord *film = catalogue.find(id))
            addRelatedRow(relatedList, *film);
    }
    relatedList.Invalidate();
    return RelatedListChange::Show;
}

RelatedListChange onFilmSelectionChanged(const ListNotifyInfo &info, const CListCtrlData &filmList,
                                         CListCtrlData &relatedList, RelatedFilmIndex &index,
                                         const FilmCatalogue &catalogue, const RelatedExclusions &excluded,
                                         bool relatedSwitchOn)
{
    if (!relatedSwitchOn)
        return RelatedListChange::None;
    const int id = filmIdOfRow(filmList, info.row);
    // Membership in the order decides here, not the tick drawn in the row.
    const bool ticked = excluded.selected.count(id) != 0;
    if (!ticked && info.column == FilmColumn::Tick)
        return chooseRelatedFilms(relatedList, index, id, catalogue, excluded, relatedSwitchOn);
    return RelatedListChange::Hide;
}

bool onRelatedSelectionChanged(const ListNotifyInfo &info, CListCtrlData &relatedList, CListCtrlData &filmList,
                               const std::set<int> &selected)
{
    const int id = filmIdOfRow(relatedList, info.row);
    if (id == 0 || selected.count(id) != 0 || info.column != FilmColumn::Tick)
        return false;
    const int filmRow = findRowOfFilm(filmList, id);
    if (filmRow < 0)
        return false;
    // The film list goes first because its notification drives the order; the related row is then
    // only brought into line.
    filmList.SetItemCheck(filmRow, FilmColumn::Tick, 1, TickNotify::User);
    relatedList.SetItemCheck(info.row, FilmColumn::Tick, 1, TickNotify::Quiet);
    // A film ticked here can only be unticked in the film list.
    relatedList.SetItemFormat(info.row, FilmColumn::Tick, CellKind::Check, CellFlag::ReadOnly);
    relatedList.InvalidateItem(info.row, -1);
    filmList.Invalidate();
    return true;
}

void onRelatedTickToggled(CListCtrlData &relatedList, int row, CListCtrlData &filmList, const std::set<int> &selected)
{
    const int id = filmIdOfRow(relatedList, row);
    if (id == 0)
        return;
    // The box has already flipped at this point, so the cell text holds the state the user asked
    // for.
    const bool wanted = decimalValue(relatedList.GetItemText(row, FilmColumn::Tick)) > 0;
    // A film already in the order skips this, so it is not notified a second time.
    if (wanted && selected.count(id) == 0) {
        const int filmRow = findRowOfFilm(filmList, id);
        if (filmRow >= 0) {
            filmList.SetItemCheck(filmRow, FilmColumn::Tick, 1, TickNotify::User);
            filmList.Invalidate();
        }
    }
    // The related tick only mirrors the order: ticked, and then read-only,
    // exactly when the film is in it. A film the film list does not show
    // cannot be ticked from here, and an untick is undone (films leave the
    // order in the film list only).
    const bool inOrder = selected.count(id) != 0;
    // The set was looked up again after the film list's tick, which may have changed it. If film
    // 42 was absent and the tick added it, the count goes from 0 to 1 and the box stays ticked; if
    // it was not added, the box is cleared.
    relatedList.SetItemCheck(row, FilmColumn::Tick, inOrder ? 1 : 0, TickNotify::Quiet);
    if (inOrder)
        relatedList.SetItemFormat(row, FilmColumn::Tick, CellKind::Check, CellFlag::ReadOnly);
    relatedList.InvalidateItem(row, -1);
}

} // namespace corvala
