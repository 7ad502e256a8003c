#include "core/selection/film_filter.h"

#include "core/common/pinyin_keyword.h"
#include "core/common/text_rules.h"
#include "core/listviews/film_list_view.h"
#include "core/mainwindow/main_state.h"
#include "core/selection/search_options.h"

#include <algorithm>
#include <vector>

namespace corvala {

namespace {

// The film list's column of update dates, its default sort key.
constexpr int kUpdateDateColumn = 10;

// A visible film on its way into the list, with the first 12 code units of
// its update date packed so that integer order is text order.
struct RowEntry {
    quint64 key[3];
    const FilmRecord *film;
    int id; // the last sort key, kept here so that ties need not read the record
};
using VisibleFilms = std::vector<RowEntry>;

quint64 packUnits(QStringView text, int from)
{
    quint64 k = 0;
    for (int i = from; i < from + 4; ++i)
        k = (k << 16) | (i < text.size() ? text.at(i).unicode() : 0u);
    return k;
}

// Visits every film in id order along the catalogue's flat array. The
// records lie all over the heap, so the walk asks for the parts a rule reads
// (flags, and the update date every visible film gives the sort) a few films
// ahead; with `texts`, also the texts the keyword test reads.
template <typename Visit>
void forEachFilm(FilmCatalogue &catalogue, Visit &&visit, bool texts = false)
{
    const std::vector<FilmRecord *> &films = catalogue.inIdOrder();
    const std::size_t n = films.size();
    constexpr std::size_t kRecordsAhead = 8;
    constexpr std::size_t kTextsAhead = 4;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kRecordsAhead < n) {
            const FilmRecord *ahead = films[i + kRecordsAhead];
            if (texts) {
                const char *record = reinterpret_cast<const char *>(ahead);
                for (std::size_t b = 0; b < sizeof(FilmRecord); b += 64)
                    __builtin_prefetch(record + b);
            } else {
                ahead->prefetchHead();
            }
        }
        if (i + kTextsAhead < n) {
            const FilmRecord *ahead = films[i + kTextsAhead];
            __builtin_prefetch(ahead->text(FilmField::UpdateDate).data());
            if (texts) {
                __builtin_prefetch(ahead->text(FilmField::ChineseName).data());
                __builtin_prefetch(ahead->text(FilmField::Category).data());
                __builtin_prefetch(ahead->text(FilmField::EnglishName).data());
                __builtin_prefetch(ahead->text(FilmField::Format).data());
                __builtin_prefetch(ahead->star.starText.constData());
            }
        }
        visit(*films[i]);
    }
}

// Each rule walks the catalogue once: it sets the visible flags and collects
// the visible films for the rebuild, so that a filter change costs one pass
// over the catalogue and not two.
class VisibleCollector {
public:
    explicit VisibleCollector(const FilmCatalogue &catalogue) { m_films.reserve(catalogue.size()); }
    void set(FilmRecord &film, bool visible)
    {
        film.visible = visible ? 1 : 0;
        if (visible)
            keep(film);
    }
    void keep(const FilmRecord &film)
    {
        const QStringView d = film.text(FilmField::UpdateDate);
        m_films.push_back({{packUnits(d, 0), packUnits(d, 4), packUnits(d, 8)}, &film, film.id});
    }
    VisibleFilms take() { return std::move(m_films); }

private:
    VisibleFilms m_films;
};

VisibleFilms collectVisible(FilmCatalogue &catalogue)
{
    VisibleCollector c(catalogue);
    forEachFilm(catalogue, [&](const FilmRecord &film) {
        if (film.visible)
            c.keep(film);
    });
    return c.take();
}

// Rule of entry 0 ("全部影片", also 3 and unknown server filters): every film,
// or only the unwatched ones when watched films are hidden.
VisibleFilms showAllFilms(MainState &state)
{
    const bool showWatched = state.data().showWatched != 0;
    VisibleCollector c(state.editCatalogue());
    forEachFilm(state.editCatalogue(), [&](FilmRecord &film) { c.set(film, showWatched || !film.watched); });
    return c.take();
}

VisibleFilms showFilmSet(MainState &state, const std::set<int> &ids)
{
    const bool showWatched = state.data().showWatched != 0;
    VisibleCollector c(state.editCatalogue());
    forEachFilm(state.editCatalogue(),
                [&](FilmRecord &film) { c.set(film, ids.count(film.id) && (showWatched || !film.watched)); });
    return c.take();
}

// The imported list's entry is the combo's last one while it is shown.
int importedEntryIndex(const MainState &state)
{
    const ComboModel &combo = state.filterCombo();
    const int last = combo.count() - 1;
    return last >= kFirstServerFilter && combo.itemText(last) == QStringView(kImportedListFilter) ? last : -1;
}

// Another filter was picked: the imported list's entry goes, the current
// entry stays.
void endImportedList(MainState &state)
{
    const int entry = importedEntryIndex(state);
    if (entry < 0 || state.filterCombo().currentIndex() == entry)
        return;
    ComboModel &combo = state.filterCombo();
    const int current = combo.currentIndex();
    QStringList items = combo.items();
    items.removeAt(entry);
    combo.setItems(items);
    combo.setCurrentIndex(current);
}

bool matchesKeyword(const FilmRecord &film, const QString &keyword)
{
    return containsNoCase(film.text(FilmField::ChineseName), keyword) ||
           containsNoCase(film.text(FilmField::Category), keyword) ||
           containsNoCase(film.text(FilmField::EnglishName), keyword) ||
           containsNoCase(film.text(FilmField::Format), keyword) || containsNoCase(film.star.starText, keyword);
}

// Refills the list from the visible films, newest update date first (text
// order of UTF-16 code units). The films are put in that order before their
// rows are made, which leaves the list in the order and sort state that
// sorting it by column 10 descending would, without moving thousands of
// finished rows; films with equal dates keep ascending ids.
void fillFilmList(MainState &state, VisibleFilms films, bool highlightAll)
{
    CListCtrlData &list = state.filmList();
    list.ClearSelection();
    list.SetRedraw(false);

    // Equal dates keep ascending ids, the order the films were collected in;
    // the id decides last, so an unstable sort gives the same order without
    // the stable sort's buffer and merging.
    std::sort(films.begin(), films.end(), [](const RowEntry &a, const RowEntry &b) {
        for (int i = 0; i < 3; ++i)
            if (a.key[i] != b.key[i])
                return a.key[i] > b.key[i];
        // Equal so far. Within 12 units the shorter text is the smaller (an
        // absent unit and a zero unit pack alike); beyond that the texts decide.
        const QStringView x = a.film->text(FilmField::UpdateDate);
        const QStringView y = b.film->text(FilmField::UpdateDate);
        if (x.size() <= 12 && y.size() <= 12) {
            if (x.size() != y.size())
                return x.size() > y.size();
        } else if (const int c = y.compare(x)) {
            return c < 0;
        }
        return a.id < b.id;
    });
    // The rows the list has are made over for the new films rather than freed
    // and allocated again. Rows left over go, missing ones are appended.
    const bool browsing = state.browsing().active;
    int reusable = list.GetItemCount();
    list.ReserveItems(int(films.size()));
    int row = 0;
    // The film records sit in map nodes all over the heap (and the rows of a
    // list without a row source hold their cells in blocks of their own), so
    // the loop mostly waits for memory: ask for them a few steps ahead.
    constexpr std::size_t kAhead = 6;
    const std::size_t count = films.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            const char *ahead = reinterpret_cast<const char *>(films[i + kAhead].film);
            for (std::size_t b = 0; b < sizeof(FilmRecord); b += 64)
                __builtin_prefetch(ahead + b);
            if (const ListRow *next = list.GetRow(int(i + kAhead))) {
                const char *cells = reinterpret_cast<const char *>(next->cells.data());
                const std::size_t bytes = next->cells.size() * sizeof(ListCell);
                for (std::size_t b = 0; b < bytes; b += 64)
                    __builtin_prefetch(cells + b, 1);
            }
        }
        const RowEntry &e = films[i];
        if (row < reusable && refillFilmRow(list, row, *e.film, browsing) == row) {
            ++row;
            continue;
        }
        if (row < reusable) {
            // Not a row to reuse (made before a column was added): start afresh.
            while (list.GetItemCount() > row)
                list.DeleteItem(list.GetItemCount() - 1);
            reusable = row;
        }
        addFilmRow(list, *e.film, browsing);
        ++row;
    }
    while (list.GetItemCount() > row)
        list.DeleteItem(list.GetItemCount() - 1);
    list.SetSortState(kUpdateDateColumn, false);
    list.ResetSelection();

    if (highlightAll) {
        const int count = list.GetItemCount();
        for (int row = 0; row < count; ++row)
            list.AddToSelection(row);
    }
    list.SetRedraw(true);
    state.filmListRebuilt();
}

} // namespace

QString searchableKeyword(const QString &keyword)
{
    QString out = keyword;
    out.replace(QLatin1Char('\''), QLatin1Char('`'));
    qsizetype start = 0;
    while (start < out.size() && (out.at(start) == QLatin1Char('?') || out.at(start) == QLatin1Char(' ')))
        ++start;
    return out.mid(start);
}

void rebuildFilmList(MainState &state, bool highlightAll)
{
    fillFilmList(state, collectVisible(state.editCatalogue()), highlightAll);
}

void applySearchOptions(MainState &state)
{
    VisibleFilms films = showFilmSet(state, state.searchOptionSet());
    state.setKeyword(QString());
    state.filterCombo().setCurrentIndex(kFilterSearchOptions);
    endImportedList(state);
    state.closeRelatedPanel();
    fillFilmList(state, std::move(films), true);
}

void confirmSearchOptions(MainState &state, const SearchOptionChoice &choice)
{
    state.setSearchOptionSet(choice.matchingFilms(state.catalogue()));
    applySearchOptions(state);
}

void showImportedFilms(MainState &state, std::set<int> ids)
{
    state.setImportedFilms(std::move(ids));
    if (importedEntryIndex(state) < 0)
        state.filterCombo().addItem(QString::fromUtf16(kImportedListFilter));
    state.setKeyword(QString());
    state.filterCombo().setCurrentIndex(importedEntryIndex(state));
    state.closeRelatedPanel();
    applyFilter(state);
}

void applyFilter(MainState &state)
{
    endImportedList(state);
    const int index = state.filterCombo().currentIndex();
    const QString name = state.filterCombo().currentText();

    if (index >= 0 && index == importedEntryIndex(state)) {
        // Every film the list named, watched or not: the customer asked for
        // exactly these.
        const std::set<int> &ids = state.listImport().shownFilms;
        VisibleCollector c(state.editCatalogue());
        forEachFilm(state.editCatalogue(), [&](FilmRecord &film) { c.set(film, ids.count(film.id) != 0); });
        fillFilmList(state, c.take(), true);
        state.filterApplied(name);
        return;
    }

    switch (index) {
    case kFilterAllFilms:
        fillFilmList(state, showAllFilms(state), false);
        break;
    case kFilterSelectedFilms: {
        VisibleCollector c(state.editCatalogue());
        forEachFilm(state.editCatalogue(), [&](FilmRecord &film) { c.set(film, film.selected != 0); });
        fillFilmList(state, c.take(), false);
        break;
    }
    case kFilterWatchedFilms: {
        VisibleCollector c(state.editCatalogue());
        forEachFilm(state.editCatalogue(), [&](FilmRecord &film) { c.set(film, film.watched != 0); });
        fillFilmList(state, c.take(), false);
        break;
    }
    case kFilterKeywordSearch:
        fillFilmList(state, showAllFilms(state), true);
        break;
    case kFilterSearchOptions:
        // Rebuilds the list itself, highlighted; a second rebuild would give the
        // same rows.
        applySearchOptions(state);
        break;
    default: {
        // A server filter, or no entry at all. A filter the shop never sent
        // shows every film.
        const bool highlight = index >= kFirstServerFilter;
        const auto it = state.serverFilters().find(name);
        if (it == state.serverFilters().end())
            fillFilmList(state, showAllFilms(state), highlight);
        else
            fillFilmList(state, showFilmSet(state, it->second.ids), highlight);
        break;
    }
    }

    state.filterApplied(name);
}

void searchKeyword(MainState &state)
{
    state.saveDialogData();
    state.closeDetailPane();

    // While an order is browsed only the order's films take part; the others
    // keep their flags (and stay hidden).
    const bool browsing = state.browsing().active;
    const std::set<int> &order = state.draft().selected;
    VisibleCollector c(state.editCatalogue());

    if (state.data().keyword.isEmpty()) {
        const bool showWatched = state.data().showWatched != 0;
        forEachFilm(state.editCatalogue(), [&](FilmRecord &film) {
            if (browsing && !order.count(film.id)) {
                if (film.visible)
                    c.keep(film);
                return;
            }
            c.set(film, showWatched || !film.watched);
        });
        fillFilmList(state, c.take(), false);
        return;
    }

    const QString keyword = searchableKeyword(state.data().keyword);
    // A keyword of Latin letters may also be the pinyin of a Chinese title
    // ("dmkj" for 盗梦空间); it only adds films to those the texts find.
    const PinyinKeyword pinyin(keyword);
    forEachFilm(
        state.editCatalogue(),
        [&](FilmRecord &film) {
            if (browsing && !order.count(film.id)) {
                if (film.visible)
                    c.keep(film);
                return;
            }
            c.set(film, matchesKeyword(film, keyword) || pinyin.spellsRunOf(film.text(FilmField::ChineseName)));
        },
        true);

    state.filterCombo().setCurrentIndex(kFilterKeywordSearch);
    endImportedList(state);
    state.closeRelatedPanel();
    fillFilmList(state, c.take(), true);
}

} // namespace corvala
