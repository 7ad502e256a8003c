#pragma once

// The main window's calls into the film list view, kept in one place so
// that MainState's header does not pull the list view's own helper types
// into every file that includes it.

#include "core/listctrl/list_ctrl_data.h"

#include <set>

namespace corvala {

struct FilmRecord;
class FilmCatalogue;

namespace film_rows {

void setUpLists(CListCtrlData &filmList, CListCtrlData &relatedList, CListCtrlData &historyList);
int addRow(CListCtrlData &list, const FilmRecord &film, bool orderBrowsing);
void paintAfterTick(CListCtrlData &list, int row, bool ticked, bool watched);

// The watched button; returns the number of films whose flag changed.
int toggleWatched(CListCtrlData &filmList, FilmCatalogue &catalogue, bool markWatched, const std::set<int> &byOrder,
                  std::set<int> &markedWatched, std::set<int> &markedUnwatched, bool showWatched, int filterIndex);

// Returns whether the detail pane should open for the clicked film.
bool linkClicked(const CListCtrlData &list, int row, bool showPlot, int &detailCode, bool &helpShown);

} // namespace film_rows
} // namespace corvala
