/*
 * Forwards the window's list operations to the list view functions, turning plain arguments into
 * the types those expect. It keeps no state: lists, catalogue and id sets belong to the caller and
 * are passed by reference.
 */
#include "core/mainwindow/film_rows.h"

#include "core/catalogue/film_record.h"
#include "core/listviews/film_list_view.h"
#include "core/listviews/history_list_view.h"

namespace corvala::film_rows {

void setUpLists(CListCtrlData &filmList, CListCtrlData &relatedList, CListCtrlData &historyList)
{
    // The core has no images to load; the widget supplies the cell images.
    setUpFilmLists(filmList, relatedList, true);
    setUpHistoryList(historyList);
}

int addRow(CListCtrlData &list, const FilmRecord &film, bool orderBrowsing)
{
    return addFilmRow(list, film, orderBrowsing);
}

void paintAfterTick(CListCtrlData &list, int row, bool ticked, bool watched)
{
    paintFilmRowAfterTick(list, row, ticked, watched);
}

// Turns the flag into a mode, bundles the three id sets for the call, and hands back only the
// `changed` part of the result.
int toggleWatched(CListCtrlData &filmList, FilmCatalogue &catalogue, bool markWatched, const std::set<int> &byOrder,
                  std::set<int> &markedWatched, std::set<int> &markedUnwatched, bool showWatched, int filterIndex)
{
    const WatchedSetRefs sets{byOrder, markedWatched, markedUnwatched};
    // The qualified name selects the function of the outer namespace rather than this one of the
    // same name.
    const ToggleWatchedResult r =
        corvala::toggleWatched(filmList, catalogue, markWatched ? WatchedMode::MarkWatched : WatchedMode::MarkUnwatched,
                               sets, showWatched, filterIndex);
    return r.changed;
}

bool linkClicked(const CListCtrlData &list, int row, bool showPlot, int &detailCode, bool &helpShown)
{
    return onFilmLinkClicked(list, row, showPlot, detailCode, helpShown);
}

} // namespace corvala::film_rows
