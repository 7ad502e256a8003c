#pragma once

#include <QString>

namespace corvala {

class MainState;
class SearchOptionChoice;

// Which films the film list shows. Every rule sets the catalogue's visible
// flags and rebuilds the list from the visible films.

// Applies the rule of the filter combo's current entry and rebuilds the list;
// the first filter applied after start also ends the start-up display.
void applyFilter(MainState &state);

// The search command (the search button and Enter in the keyword edit).
void searchKeyword(MainState &state);

// Shows the films of the search-options set (combo entry 4).
void applySearchOptions(MainState &state);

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
