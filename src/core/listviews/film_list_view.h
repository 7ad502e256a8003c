#pragma once

// The film list (and the related-films list, which shares its columns and
// row content): columns, one row per film, the row looks, the title-link
// click and the watched command. The operations take the list model, the
// catalogue and the id sets explicitly; the main window owns them and calls
// these with its own members.

#include "core/listctrl/list_ctrl_data.h"
#include "core/listviews/film_looks.h"

#include <set>

namespace corvala {

struct FilmRecord;
class FilmCatalogue;

// Where the film list's rows take their cells from: the texts of the film
// whose id is the row's data, read from its record whenever the list paints,
// sorts or is asked for a text, and colours from the look the row was last
// painted in (FilmRowLook). A row whose film is not in the catalogue shows
// empty texts. The catalogue must outlive the list's rows.
class FilmRowSource final : public ListRowSource {
public:
    explicit FilmRowSource(const FilmCatalogue &catalogue) : m_catalogue(catalogue) {}
    QStringView cellText(const ListRow &row, int columnIndex) const override;
    QString cellString(const ListRow &row, int columnIndex) const override;
    void cellLooks(const ListRow &row, int columnIndex, const SystemColours &system, ListCell &cell) const override;

private:
    const FilmCatalogue &m_catalogue;
};

// Adds the eleven film columns (once, to an empty list) and switches the
// control's own look on. The related list titles its column 2 "中文名"
// instead of "中文名 (单击可排序)".
void addFilmListColumns(CListCtrlData &list, bool relatedList);

// Sets both film lists up. When the cell images could not be loaded the film
// list stays without columns and the related list is left alone; returns
// whether the lists were set up.
bool setUpFilmLists(CListCtrlData &filmList, CListCtrlData &relatedList, bool cellImagesLoaded);

// Writes the film's texts into columns 1 to 10 of a row and gives the title
// cell its image and the normal title colours.
void fillFilmRowCells(CListCtrlData &list, int row, const FilmRecord &film);

// Appends the film's row to the film list: tick from `selected` (notify 0,
// before the row is bound to the film, so the tick rule leaves the order
// alone), a read-only tick cell while an order is browsed, the texts, the
// highlighted, watched and ticked looks, row data = id. Returns the row, or
// -1 when the film is not visible. A list with a row source gets a row
// without cells, which reads the same through the list's interface.
int addFilmRow(CListCtrlData &list, const FilmRecord &film, bool orderBrowsing);

// Makes an existing row of the film list exactly the row addFilmRow would
// append for the film, reusing the row's storage (a rebuild keeps its rows
// instead of freeing and allocating them all again). Returns the row, or -1
// when the film is not visible or the row does not exist or lacks cells.
int refillFilmRow(CListCtrlData &list, int row, const FilmRecord &film, bool orderBrowsing);

// The row looks, on every cell of a row. The normal look puts column 2 back
// into the title colours; the highlighted look (columns 2 and 3) only comes
// back with the next rebuild. A row without cells shows the colours of the
// look it was painted in last, so the highlighted look, which leaves the
// other columns as they were, is for a freshly made row only.
void paintFilmRowNormal(CListCtrlData &list, int row);
void paintFilmRowWatched(CListCtrlData &list, int row);
void paintFilmRowTicked(CListCtrlData &list, int row);
void paintFilmRowHighlighted(CListCtrlData &list, int row);

// What the tick rule paints after a row's tick changed: the ticked look when
// ticked, else the watched look for a watched film, else the normal look.
void paintFilmRowAfterTick(CListCtrlData &list, int row, bool ticked, bool watched);

// Sorts the film list by its update date, newest first, as every rebuild
// leaves it.
void sortFilmListNewestFirst(CListCtrlData &list);

// A click on a title link of the film list or the related list. Clears
// helpShown and makes the row's film the detail code (unchanged when the row
// has no film). Returns true when the caller must open the detail pane with
// request 1: the show-plot switch is on and the detail code changed.
bool onFilmLinkClicked(const CListCtrlData &list, int row, bool showPlot, int &detailCode, bool &helpShown);

// References to the personal record's watched sets (WatchedSets) that the
// watched command keeps consistent; a view of them, not a second owner.
struct WatchedSetRefs {
    const std::set<int> &byOrder; // watched by order (SYS_SET), read only here
    std::set<int> &marked;        // marked watched (USE_SET)
    std::set<int> &unmarked;      // marked unwatched (UUN_SET)
};

enum class WatchedMode {
    MarkWatched,
    MarkUnwatched
};

struct ToggleWatchedResult {
    int changed = 0; // films whose watched flag changed
    int deleted = 0; // rows removed from the list
};

// The watched button on the highlighted rows of the film list, in ascending
// order of their indices at the start. Marking watched: each unwatched film
// is recorded in the sets and flagged watched; a ticked film's row is
// unticked with notify 0 (the list's tick hook takes it out of the order)
// and its `selected` cleared; the row then turns watched when showWatched is
// on and is deleted otherwise. Marking unwatched works the other way round;
// its rows are deleted only in the watched-films filter (filterComboIndex 2)
// and otherwise get the normal look. The film list is invalidated; the
// caller closes the detail pane before and sends the capacity-changed
// message after.
ToggleWatchedResult toggleWatched(CListCtrlData &filmList, FilmCatalogue &catalogue, WatchedMode mode,
                                  WatchedSetRefs sets, bool showWatched, int filterComboIndex);

// The filter combo entry of the watched films.
inline constexpr int kWatchedFilmsFilterIndex = 2;

} // namespace corvala
