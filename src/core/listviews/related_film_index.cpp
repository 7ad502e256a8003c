#include "core/listviews/related_film_index.h"

#include "core/catalogue/film_record.h"
#include "core/common/text_rules.h"
#include "core/listviews/release_date.h"

#include <algorithm>

namespace corvala {

namespace {

bool isExcluded(int id, const RelatedExclusions &excluded)
{
    return excluded.selected.count(id) != 0 || excluded.watchedByOrder.count(id) != 0 ||
           excluded.markedWatched.count(id) != 0;
}

bool isCandidate(int id, const FilmCatalogue &catalogue, const RelatedExclusions &excluded)
{
    return catalogue.contains(id) && !isExcluded(id, excluded);
}

// Equal keys may come in any order; ordering them by id keeps the choice the
// same from run to run.
struct ByPopularity {
    bool operator()(const RelatedFilmIndex::Entry &a, const RelatedFilmIndex::Entry &b) const
    {
        if (a.popularity != b.popularity)
            return a.popularity > b.popularity;
        return a.id < b.id;
    }
};

struct ByRelease {
    bool operator()(const RelatedFilmIndex::Entry &a, const RelatedFilmIndex::Entry &b) const
    {
        if (a.released != b.released)
            return a.released > b.released;
        return a.id < b.id;
    }
};

// Ratings are compared exactly: a tolerance would make "comes before" non
// transitive, which a sort must never be given. Ratings carry one decimal, so
// a tolerance of a hundredth would only ever have grouped equal ratings.
struct ByRating {
    bool operator()(const RelatedFilmIndex::Entry &a, const RelatedFilmIndex::Entry &b) const
    {
        if (a.rating != b.rating)
            return a.rating > b.rating;
        return a.id < b.id;
    }
};

} // namespace

void RelatedFilmIndex::build(const FilmCatalogue &catalogue, const RelatedExclusions &excluded)
{
    m_byCategory.clear();
    for (const auto &[id, film] : catalogue) {
        if (isExcluded(id, excluded))
            continue;
        Entry entry;
        entry.id = id;
        entry.popularity = decimalValue(film.text(FilmField::Popularity));
        entry.rating = atofValue(film.text(FilmField::ImdbScore));
        entry.released = releaseDateKey(film.text(FilmField::ReleaseDate));
        m_byCategory[film.category()].push_back(entry);
    }
    m_built = true;
}

const std::vector<RelatedFilmIndex::Entry> *RelatedFilmIndex::category(const QString &name) const
{
    const auto it = m_byCategory.constFind(name);
    return it == m_byCategory.constEnd() ? nullptr : &it.value();
}

std::set<int> RelatedFilmIndex::choose(int filmId, const FilmCatalogue &catalogue, const RelatedExclusions &excluded)
{
    if (!m_built)
        build(catalogue, excluded);

    std::set<int> result;
    const FilmRecord *film = catalogue.find(filmId);
    if (!film)
        return result;

    auto qualifies = [&](int id) {
        return id != filmId && result.count(id) == 0 && isCandidate(id, catalogue, excluded);
    };

    for (const int id : film->relatedIds) {
        if (int(result.size()) >= kMaxFilms)
            break;
        if (qualifies(id))
            result.insert(id);
    }

    const auto it = m_byCategory.constFind(film->category());
    if (it == m_byCategory.constEnd() || it.value().empty())
        return result;
    // Each pass takes the (at most two) best qualifying films of the category
    // in its order. Because the orders are total (ties go by id), that is
    // exactly what sorting the list and walking it from the start would give,
    // without sorting a category of tens of thousands of films three times.
    const std::vector<Entry> &entries = it.value();
    auto pass = [&](auto before) {
        const int room = kMaxFilms - int(result.size());
        const int want = std::min(kPerPass, room);
        if (want <= 0)
            return;
        const Entry *best[kPerPass] = {};
        int found = 0;
        for (const Entry &entry : entries) {
            if (found == want && !before(entry, *best[want - 1]))
                continue;
            if (!qualifies(entry.id))
                continue;
            int pos = found < want ? found++ : want - 1;
            while (pos > 0 && before(entry, *best[pos - 1])) {
                best[pos] = best[pos - 1];
                --pos;
            }
            best[pos] = &entry;
        }
        for (int i = 0; i < found; ++i)
            result.insert(best[i]->id);
    };
    pass(ByPopularity{});
    pass(ByRelease{});
    pass(ByRating{});
    return result;
}

} // namespace corvala
