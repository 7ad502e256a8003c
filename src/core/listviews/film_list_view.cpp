#include "core/listviews/film_list_view.h"

#include "core/catalogue/film_record.h"

#include <vector>

namespace corvala {

namespace {

struct FilmColumnLayout {
    const char16_t *title;
    int width;
    int image;
    bool fixedWidth;
    CellKind kind;
};

// Widths are the initial ones; the window widens some of them with its size.
const FilmColumnLayout kFilmColumns[FilmColumn::Count] = {
    {u"", 21, StripImage::CheckEmpty, true, CellKind::Check},
    {u"类别", 45, -1, false, CellKind::Text},
    {u"中文名 (单击可排序)", 180, StripImage::PaperClip, false, CellKind::Link},
    {u"英文名", 80, -1, false, CellKind::Text},
    {u"上映日期", 100, -1, false, CellKind::Text},
    {u"IMDB", 55, -1, false, CellKind::Text},
    {u"人气", 80, -1, false, CellKind::Progress},
    {u"容量(G)", 65, -1, false, CellKind::Text},
    {u"格式", 160, -1, false, CellKind::Text},
    {u"字幕", 50, -1, false, CellKind::Text},
    {u"更新日期", 100, -1, false, CellKind::Text},
};

// A row without cells of its own takes its colours from its look, which
// every paint below records; only rows with cells are painted cell by cell.
void paintAllCells(CListCtrlData &list, int row, Rgb background, Rgb text)
{
    if (list.IsRowSourced(row))
        return;
    const int columns = list.GetColumnCount();
    for (int c = 0; c < columns; ++c)
        list.SetItemColours(row, c, background, text);
}

void paintTitleNormal(CListCtrlData &list, int row)
{
    if (list.IsRowSourced(row))
        return;
    list.SetItemColours(row, FilmColumn::ChineseName, list.GetSystemColours().window, FilmLook::TitleText);
}

} // namespace

namespace {

// The film field a film list column shows, or false for a column of no
// field (the tick).
bool columnField(int columnIndex, FilmField &field)
{
    switch (columnIndex) {
    case FilmColumn::Category:
        field = FilmField::Category;
        return true;
    case FilmColumn::ChineseName:
        field = FilmField::ChineseName;
        return true;
    case FilmColumn::EnglishName:
        field = FilmField::EnglishName;
        return true;
    case FilmColumn::ReleaseDate:
        field = FilmField::ReleaseDate;
        return true;
    case FilmColumn::Imdb:
        field = FilmField::ImdbScore;
        return true;
    case FilmColumn::Popularity:
        field = FilmField::Popularity;
        return true;
    case FilmColumn::Size:
        field = FilmField::SizeGb;
        return true;
    case FilmColumn::Format:
        field = FilmField::Format;
        return true;
    case FilmColumn::Subtitles:
        field = FilmField::Subtitles;
        return true;
    case FilmColumn::UpdateDate:
        field = FilmField::UpdateDate;
        return true;
    default:
        return false;
    }
}

// The film whose text a sourced row's cell shows, and which of its texts;
// none for the tick column or a film that left the catalogue.
const FilmRecord *cellFilm(const FilmCatalogue &catalogue, const ListRow &row, int columnIndex, FilmField &field)
{
    if (!columnField(columnIndex, field) || row.data == 0)
        return nullptr;
    return catalogue.find(int(row.data));
}

} // namespace

QStringView FilmRowSource::cellText(const ListRow &row, int columnIndex) const
{
    FilmField field;
    const FilmRecord *film = cellFilm(m_catalogue, row, columnIndex, field);
    return film ? film->text(field) : QStringView();
}

QString FilmRowSource::cellString(const ListRow &row, int columnIndex) const
{
    FilmField field;
    const FilmRecord *film = cellFilm(m_catalogue, row, columnIndex, field);
    return film ? film->textString(field) : QString();
}

void FilmRowSource::cellLooks(const ListRow &row, int columnIndex, const SystemColours &system, ListCell &cell) const
{
    // The colours each paint function below gives a row with cells.
    switch (row.look) {
    case FilmRowLook::Watched:
        cell.background = FilmLook::WatchedBackground;
        cell.textColour = FilmLook::WatchedText;
        break;
    case FilmRowLook::Ticked:
        cell.background = FilmLook::TickedBackground;
        cell.textColour = FilmLook::TickedText;
        break;
    case FilmRowLook::Highlighted:
        cell.background = system.window;
        cell.textColour = columnIndex == FilmColumn::ChineseName || columnIndex == FilmColumn::EnglishName
                              ? FilmLook::HighlightedText
                              : system.windowText;
        break;
    default:
        cell.background = system.window;
        cell.textColour = columnIndex == FilmColumn::ChineseName ? FilmLook::TitleText : system.windowText;
        break;
    }
    if (columnIndex == FilmColumn::ChineseName) {
        const FilmRecord *film = row.data != 0 ? m_catalogue.find(int(row.data)) : nullptr;
        cell.image = cellId(film && film->nameCellFlag != 0 ? FilmCellImage::FlaggedFilm : FilmCellImage::Film);
    }
}

void addFilmListColumns(CListCtrlData &list, bool relatedList)
{
    if (list.GetColumnCount() != 0)
        return;
    list.SetCustomLook(true);
    for (int i = 0; i < FilmColumn::Count; ++i) {
        const FilmColumnLayout &layout = kFilmColumns[i];
        QString title = QString::fromUtf16(layout.title);
        if (relatedList && i == FilmColumn::ChineseName)
            title = QStringLiteral("中文名");
        list.AddColumn(title, layout.width, layout.image, layout.fixedWidth, layout.kind, 0);
    }
    // The tick column's header is a check box; a screen reader names it by
    // what ticking does to a film.
    list.SetColumnSpokenTitle(FilmColumn::Tick, QStringLiteral("选中"));
    // What the row colours tell, in the order of FilmRowLook: the plain
    // look says nothing, the orange title marks the shop's recommended and
    // popular films, red rows were watched, green rows are in the order.
    list.SetLookDescriptions(
        {QString(), QStringLiteral("热门推荐"), QStringLiteral("已看过"), QStringLiteral("已选中")});
}

bool setUpFilmLists(CListCtrlData &filmList, CListCtrlData &relatedList, bool cellImagesLoaded)
{
    if (!cellImagesLoaded)
        return false;
    addFilmListColumns(filmList, false);
    addFilmListColumns(relatedList, true);
    return true;
}

void fillFilmRowCells(CListCtrlData &list, int row, const FilmRecord &film)
{
    if (list.IsRowSourced(row))
        return; // the source reads them from the film
    list.SetItemText(row, FilmColumn::Category, film.category());
    list.SetItemText(row, FilmColumn::ChineseName, film.chineseName());
    list.SetItemText(row, FilmColumn::EnglishName, film.englishName());
    list.SetItemText(row, FilmColumn::ReleaseDate, film.releaseDate());
    list.SetItemText(row, FilmColumn::Imdb, film.imdbScore());
    list.SetItemText(row, FilmColumn::Popularity, film.popularity());
    list.SetItemText(row, FilmColumn::Size, film.sizeGb());
    list.SetItemText(row, FilmColumn::Format, film.format());
    list.SetItemText(row, FilmColumn::Subtitles, film.subtitles());
    list.SetItemText(row, FilmColumn::UpdateDate, film.updateDate());
    paintTitleNormal(list, row);
    list.SetItemImage(row, FilmColumn::ChineseName,
                      film.nameCellFlag != 0 ? FilmCellImage::FlaggedFilm : FilmCellImage::Film);
}

namespace {

// Everything addFilmRow does to the row once it exists.
void makeFilmRow(CListCtrlData &list, int row, const FilmRecord &film, bool orderBrowsing)
{
    // The row is not bound to its film yet, so the tick hook finds no film
    // and filling the list never changes the order's total.
    list.SetItemCheck(row, FilmColumn::Tick, film.selected, TickNotify::Quiet);
    if (orderBrowsing)
        list.SetItemFormat(row, FilmColumn::Tick, CellKind::Check, CellFlag::ReadOnly);
    fillFilmRowCells(list, row, film);
    if (film.highlighted != 0)
        paintFilmRowHighlighted(list, row);
    list.SetItemData(row, quint32(film.id));
    if (film.watched != 0)
        paintFilmRowWatched(list, row);
    if (film.selected != 0)
        paintFilmRowTicked(list, row); // wins over the watched look
}

} // namespace

int addFilmRow(CListCtrlData &list, const FilmRecord &film, bool orderBrowsing)
{
    if (film.visible == 0)
        return -1;
    const int row = list.HasRowSource() ? list.AddSourcedItem() : list.AddItem(QString(), -1, CellKind::Text, 0);
    if (row < 0)
        return -1;
    makeFilmRow(list, row, film, orderBrowsing);
    return row;
}

int refillFilmRow(CListCtrlData &list, int row, const FilmRecord &film, bool orderBrowsing)
{
    if (film.visible == 0)
        return -1;
    if (list.HasRowSource()) {
        if (!list.ResetSourcedItem(row))
            return -1;
        makeFilmRow(list, row, film, orderBrowsing);
        return row;
    }
    const ListRow *existing = list.GetRow(row);
    const int columns = list.GetColumnCount();
    if (!existing || int(existing->cells.size()) != columns)
        return -1;
    // Back to what AddItem gives a new row. The texts the film fills in are
    // left for fillFilmRowCells: when the row showed this film before they
    // are the film's own strings already and stay untouched.
    const SystemColours &system = list.GetSystemColours();
    list.SetItemData(row, 0);
    list.SetItemTip(row, QString());
    list.SetItemLook(row, FilmRowLook::Plain);
    for (int c = 0; c < columns; ++c) {
        if (c < FilmColumn::Category || c > FilmColumn::UpdateDate)
            list.SetItemText(row, c, QString());
        list.SetItemImage(row, c, -1);
        list.SetItemFormat(row, c, CellKind::Text, normaliseFlags(0));
        list.SetItemFont(row, c, -1);
        list.SetItemColours(row, c, system.window, system.windowText);
    }
    makeFilmRow(list, row, film, orderBrowsing);
    return row;
}

void paintFilmRowNormal(CListCtrlData &list, int row)
{
    const SystemColours &system = list.GetSystemColours();
    paintAllCells(list, row, system.window, system.windowText);
    paintTitleNormal(list, row);
    list.SetItemLook(row, FilmRowLook::Plain);
}

void paintFilmRowWatched(CListCtrlData &list, int row)
{
    paintAllCells(list, row, FilmLook::WatchedBackground, FilmLook::WatchedText);
    list.SetItemLook(row, FilmRowLook::Watched);
}

void paintFilmRowTicked(CListCtrlData &list, int row)
{
    paintAllCells(list, row, FilmLook::TickedBackground, FilmLook::TickedText);
    list.SetItemLook(row, FilmRowLook::Ticked);
}

void paintFilmRowHighlighted(CListCtrlData &list, int row)
{
    if (!list.IsRowSourced(row)) {
        const Rgb window = list.GetSystemColours().window;
        list.SetItemColours(row, FilmColumn::ChineseName, window, FilmLook::HighlightedText);
        list.SetItemColours(row, FilmColumn::EnglishName, window, FilmLook::HighlightedText);
    }
    list.SetItemLook(row, FilmRowLook::Highlighted);
}

void paintFilmRowAfterTick(CListCtrlData &list, int row, bool ticked, bool watched)
{
    if (ticked)
        paintFilmRowTicked(list, row);
    else if (watched)
        paintFilmRowWatched(list, row);
    else
        paintFilmRowNormal(list, row);
}

void sortFilmListNewestFirst(CListCtrlData &list)
{
    // SortItems flips the direction of the current sort column, so setting
    // it ascending first leaves the list descending.
    list.SetSortState(FilmColumn::UpdateDate, true);
    list.SortItems(FilmColumn::UpdateDate);
}

bool onFilmLinkClicked(const CListCtrlData &list, int row, bool showPlot, int &detailCode, bool &helpShown)
{
    helpShown = false;
    const int previous = detailCode;
    quint32 data = 0;
    // Row data 0 is a row not bound to a film (no film has id 0).
    if (list.GetItemData(row, &data) && data != 0)
        detailCode = int(data);
    return showPlot && detailCode != previous;
}

ToggleWatchedResult toggleWatched(CListCtrlData &filmList, FilmCatalogue &catalogue, WatchedMode mode,
                                  WatchedSetRefs sets, bool showWatched, int filterComboIndex)
{
    ToggleWatchedResult result;
    const std::vector<int> startRows(filmList.GetSelectedItems().begin(), filmList.GetSelectedItems().end());
    const bool markWatched = mode == WatchedMode::MarkWatched;

    for (const int startRow : startRows) {
        // Rows deleted on the way shift every later row up by one.
        const int row = startRow - result.deleted;
        quint32 data = 0;
        if (!filmList.GetItemData(row, &data))
            continue;
        const int id = int(data);
        FilmRecord *film = catalogue.find(id);
        if (!film || (film->watched != 0) == markWatched)
            continue;

        const bool ordered = sets.byOrder.count(id) != 0;
        if (markWatched) {
            if (!ordered)
                sets.marked.insert(id);
            else
                sets.unmarked.erase(id);
        } else {
            if (ordered)
                sets.unmarked.insert(id);
            else
                sets.marked.erase(id);
        }
        film->watched = markWatched ? 1 : 0;
        ++result.changed;

        if (film->selected != 0) {
            // The tick hook takes the film out of the order and repaints the
            // row; clearing the flag afterwards keeps it right even when the
            // list has no hook.
            filmList.SetItemCheck(row, FilmColumn::Tick, 0, TickNotify::Quiet);
            film->selected = 0;
        }

        const bool deleteRow = markWatched ? !showWatched : filterComboIndex == kWatchedFilmsFilterIndex;
        if (deleteRow) {
            filmList.DeleteItem(row);
            ++result.deleted;
        } else if (markWatched) {
            paintFilmRowWatched(filmList, row);
        } else {
            paintFilmRowNormal(filmList, row);
        }
    }
    filmList.Invalidate();
    return result;
}

} // namespace corvala
