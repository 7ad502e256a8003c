#pragma once

// The category index behind the related-films list and the choice of up to
// six related films for one film.

#include <QHash>
#include <QString>

#include <set>
#include <vector>

namespace corvala {

class FilmCatalogue;

// The id sets a related film must stay out of: ticked for the order, watched
// by order, marked watched. (Marked unwatched plays no part.)
struct RelatedExclusions {
    const std::set<int> &selected;
    const std::set<int> &watchedByOrder;
    const std::set<int> &markedWatched;
};

class RelatedFilmIndex {
public:
    struct Entry {
        int id = 0;
        int popularity = 0;  // decimal value of `popularity`
        double rating = 0;   // `imdbScore` read as a number
        qint64 released = 0; // seconds since 1900-01-01, see releaseDateKey
    };

    // At most this many films are offered, and at most this many are taken
    // from each pass over the category.
    static constexpr int kMaxFilms = 6;
    static constexpr int kPerPass = 2;

    bool isBuilt() const { return m_built; }

    // Indexes, per category, every film that is at this moment not excluded,
    // walking the catalogue in ascending id order. The index is kept for the
    // rest of the run: later catalogue changes reach the choice only through
    // the films' related ids.
    void build(const FilmCatalogue &catalogue, const RelatedExclusions &excluded);

    // The films to offer with film `filmId`, in ascending id order; builds the
    // index first when it is not built yet. Empty when the film is unknown or
    // nothing qualifies. First the film's own related ids (ascending), then
    // up to two each of its category's most popular, newest and best-rated
    // films, every film counted once and the film itself never offered.
    std::set<int> choose(int filmId, const FilmCatalogue &catalogue, const RelatedExclusions &excluded);

    // The entries of one category, in ascending id order (tests, benchmarks).
    const std::vector<Entry> *category(const QString &name) const;

private:
    QHash<QString, std::vector<Entry>> m_byCategory;
    bool m_built = false;
};

} // namespace corvala
