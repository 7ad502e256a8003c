#pragma once

#include <QString>

#include <set>

namespace corvala {

class MainState;
class SearchOptionChoice;

// Which films the film list shows. Every rule sets the catalogue's visible
// flags and rebuilds the list from the visible films.

// The filter combo's entry of an imported list, after the server filters.
// It is there only while it is the current entry: picking another filter
// (or a search) ends it.
inline constexpr char16_t kImportedListFilter[] = u"◆导入的片单";

// Applies the rule of the filter combo's current entry and rebuilds the list;
// the first filter applied after start also ends the start-up display.
void applyFilter(MainState &state);

// The search command (the search button and Enter in the keyword edit).
void searchKeyword(MainState &state);

// Shows the films of the search-options set (combo entry 4).
void applySearchOptions(MainState &state);

// Shows exactly these films (an imported list's), watched ones included, all
// rows highlighted, under the filter entry of an imported list; the list
// keeps showing them through every applyFilter until another entry is picked.
void showImportedFilms(MainState &state, std::set<int> ids);

// Refills the film list from the visible films, newest update date first.
// With highlightAll every row ends up highlighted, so that select-all ticks
// exactly the films shown.
void rebuildFilmList(MainState &state, bool highlightAll);

// The keyword as it is searched: "'" becomes "`", leading "?" and spaces go.
QString searchableKeyword(const QString &keyword);

// The search options dialog's OK: computes the search-options set from the
// choice and shows it.
void confirmSearchOptions(MainState &state, const SearchOptionChoice &choice);

} // namespace corvala
