#pragma once

// The related-films list under the film list: filling it for one film and
// what selections in the film list and in the related list do to it.

#include "core/listctrl/list_ctrl_data.h"
#include "core/listviews/related_film_index.h"

namespace corvala {

struct FilmRecord;
class FilmCatalogue;

// What the main window must do with its panel after a related-films step.
enum class RelatedListChange {
    None, // leave the related-list-shown flag and the layout alone
    Show, // set the related-list-shown flag, clear help-shown, lay out with state 0
    Hide, // clear the related-list-shown flag, lay out with state -1
};

// Appends one film to the related list: its tick (notify 0, before the row
// is bound to the film), texts, title image and colours, row data = id. No
// highlighted, watched or ticked look.
int addRelatedRow(CListCtrlData &relatedList, const FilmRecord &film);

// Empties the related list and refills it with the films chosen for filmId.
// Does nothing while the related-films switch is off. Returns None when the
// film is not in the catalogue (the list then stays empty).
RelatedListChange chooseRelatedFilms(CListCtrlData &relatedList, RelatedFilmIndex &index, int filmId,
                                     const FilmCatalogue &catalogue, const RelatedExclusions &excluded,
                                     bool relatedSwitchOn);

// LN_SELCHANGED from the film list. With the switch on: a film that is not
// ticked, notified with column 0 (its tick box was clicked, or several rows
// are highlighted), gets its related films; anything else hides the list.
RelatedListChange onFilmSelectionChanged(const ListNotifyInfo &info, const CListCtrlData &filmList,
                                         CListCtrlData &relatedList, RelatedFilmIndex &index,
                                         const FilmCatalogue &catalogue, const RelatedExclusions &excluded,
                                         bool relatedSwitchOn);

// LN_SELCHANGED from the related list. A click on the tick box of a film that
// is not ticked and has a row in the film list ticks that row with notify 1
// (the tick rule adds it to the order and may warn), ticks the related row
// with notify 0, makes its tick read-only and invalidates the film list.
// Returns whether the film was ticked.
bool onRelatedSelectionChanged(const ListNotifyInfo &info, CListCtrlData &relatedList, CListCtrlData &filmList,
                               const std::set<int> &selected);

// The user toggled a related row's tick box in place: a click on the tick of
// the row that is already the only highlighted one (no selection notification
// comes then), Space, or an assistive technology's toggle. Ticking goes
// through the film list's row with notify 1, as above; afterwards the related
// tick shows whether the film is in the order and is read-only when it is.
void onRelatedTickToggled(CListCtrlData &relatedList, int row, CListCtrlData &filmList, const std::set<int> &selected);

} // namespace corvala
