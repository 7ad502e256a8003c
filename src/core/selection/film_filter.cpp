#include "core/selection/film_filter.h"

#include "core/common/text_rules.h"
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"

namespace corvala {

namespace {

// The film list's column of update dates, its default sort key.
constexpr int kUpdateDateColumn = 10;

// Rule of entry 0 ("全部影片", also 3 and unknown server filters): every film,
// or only the unwatched ones when watched films are hidden.
void showAllFilms(MainState &state) {
  const bool showWatched = state.data.showWatched != 0;
  for (auto &[id, film] : state.catalogue)
    film.visible = (showWatched || !film.watched) ? 1 : 0;
}

void showFilmSet(MainState &state, const std::set<int> &ids) {
  const bool showWatched = state.data.showWatched != 0;
  for (auto &[id, film] : state.catalogue)
    film.visible = (ids.count(id) && (showWatched || !film.watched)) ? 1 : 0;
}

bool matchesKeyword(const FilmRecord &film, const QString &keyword) {
  return containsNoCase(film.chineseName, keyword) || containsNoCase(film.category, keyword) ||
         containsNoCase(film.englishName, keyword) || containsNoCase(film.format, keyword) ||
         containsNoCase(film.star.starText, keyword);
}

} // namespace

QString searchableKeyword(const QString &keyword) {
  QString out = keyword;
  out.replace(QLatin1Char('\''), QLatin1Char('`'));
  qsizetype start = 0;
  while (start < out.size() && (out.at(start) == QLatin1Char('?') || out.at(start) == QLatin1Char(' ')))
    ++start;
  return out.mid(start);
}

void rebuildFilmList(MainState &state, bool highlightAll) {
  CListCtrlData &list = state.filmList;
  list.ClearSelection();
  list.DeleteAllItems();
  list.SetRedraw(false);
  for (const auto &[id, film] : state.catalogue) {
    if (!film.visible)
      continue;
    const int row = state.addFilmRow(film);
    if (highlightAll && row >= 0)
      list.AddToSelection(row);
  }
  // Setting the opposite direction first makes the sort flip to newest first.
  list.SetSortState(kUpdateDateColumn, true);
  list.SortItems(kUpdateDateColumn);
  if (highlightAll) {
    const int count = list.GetItemCount();
    for (int row = 0; row < count; ++row)
      list.AddToSelection(row);
  }
  list.SetRedraw(true);
  emit state.invalidated();
}

void applySearchOptions(MainState &state) {
  showFilmSet(state, state.searchOptionSet);
  state.data.keyword.clear();
  state.filterCombo.setCurrentIndex(kFilterSearchOptions);
  state.closeRelatedPanel();
  rebuildFilmList(state, true);
}

void confirmSearchOptions(MainState &state) {
  state.searchOptionSet = state.searchChoice.matchingFilms(state.catalogue);
  applySearchOptions(state);
}

void applyFilter(MainState &state) {
  const int index = state.filterCombo.currentIndex();
  const QString name = state.filterCombo.currentText();
  bool highlight = false;

  switch (index) {
  case kFilterAllFilms:
    showAllFilms(state);
    break;
  case kFilterSelectedFilms:
    for (auto &[id, film] : state.catalogue)
      film.visible = film.selected ? 1 : 0;
    break;
  case kFilterWatchedFilms:
    for (auto &[id, film] : state.catalogue)
      film.visible = film.watched ? 1 : 0;
    break;
  case kFilterKeywordSearch:
    showAllFilms(state);
    highlight = true;
    break;
  case kFilterSearchOptions:
    highlight = true;
    applySearchOptions(state);
    break;
  default: {
    // A server filter, or no entry at all. A filter the shop never sent
    // shows every film.
    highlight = index >= kFirstServerFilter;
    const auto it = state.serverFilters.find(name);
    if (it == state.serverFilters.end())
      showAllFilms(state);
    else
      showFilmSet(state, it->second.ids);
    break;
  }
  }

  rebuildFilmList(state, highlight);

  state.setEnabled(ctl::LoginButton,
                   !state.offline && (!state.agentBuild() || state.shop.subCard != 0));

  if (state.timerRunning(TIMER_PROGRESS))
    state.endInitialisation(name);

  if (state.orderBrowsing) {
    state.status.setFilterText(state.browsedOrder);
  } else {
    state.status.setFilterText(name);
  }
  state.showNextTip();
}

void searchKeyword(MainState &state) {
  state.ui().saveDialogData();
  state.closeDetailPane();

  const bool browsing = state.orderBrowsing;
  const std::set<int> &order = state.draft.selected;

  if (state.data.keyword.isEmpty()) {
    // Everything again; while an order is browsed that means everything of
    // the order, never a film outside it.
    const bool showWatched = state.data.showWatched != 0;
    for (auto &[id, film] : state.catalogue) {
      if (browsing && !order.count(id))
        continue;
      film.visible = (showWatched || !film.watched) ? 1 : 0;
    }
    rebuildFilmList(state, false);
    return;
  }

  const QString keyword = searchableKeyword(state.data.keyword);
  for (auto &[id, film] : state.catalogue) {
    if (browsing && !order.count(id))
      continue;
    film.visible = matchesKeyword(film, keyword) ? 1 : 0;
  }

  state.filterCombo.setCurrentIndex(kFilterKeywordSearch);
  state.closeRelatedPanel();
  rebuildFilmList(state, true);
}

} // namespace corvala
