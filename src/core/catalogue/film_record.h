#pragma once
// One film of the shop's catalogue and the catalogue itself.
#include "core/catalogue/related_ids.h"

#include <QString>
#include <cstddef>
#include <map>
#include <set>
#include <vector>

namespace corvala {

// The film's search text of cast names and further words.
struct StarRecord {
    // 0 = no star text known, > 0 = its revision, -1 = known to be out of
    // date during a star refresh (never written to a file).
    int starVersion = 0;
    QString starText;

    bool operator==(const StarRecord &) const = default;
};

struct FilmRecord {
    int id = 0;
    int version = 0;
    QString category;
    QString englishName;
    QString chineseName;
    QString imdbScore;
    QString popularity;
    QString releaseDate;
    QString sizeGb;
    QString format;
    QString subtitles;
    QString updateDate;
    QString reservedText;
    StarRecord star;
    int visible = 1;
    int watched = 0;
    int selected = 0;
    int highlighted = 0;
    int nameCellFlag = 0;
    RelatedIds relatedIds;

    bool operator==(const FilmRecord &) const = default;
};

// All films, ordered by ascending id. The first record stored for an id
// stays: a later record with the same id is dropped. The catalogue itself
// does no locking; its owner decides which thread touches it.
class FilmCatalogue {
public:
    using Map = std::map<int, FilmRecord>;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    FilmCatalogue() = default;
    FilmCatalogue(const FilmCatalogue &other);
    FilmCatalogue(FilmCatalogue &&other) noexcept;
    FilmCatalogue &operator=(const FilmCatalogue &other);
    FilmCatalogue &operator=(FilmCatalogue &&other) noexcept;
    ~FilmCatalogue() = default;

    // Stores the record unless its id is already present. Returns true when
    // it was stored, false when it was dropped.
    bool insert(const FilmRecord &record);
    bool insert(FilmRecord &&record);

    // Moves the films of `films` whose id is not present yet into the
    // catalogue (their map nodes change hands, nothing is copied or
    // allocated) and returns how many moved. The films left behind in
    // `films` are those that were dropped.
    std::size_t insertAll(Map &films);

    // Removes the film of that id; returns whether there was one.
    bool erase(int id);

    FilmRecord *find(int id);
    const FilmRecord *find(int id) const;
    bool contains(int id) const;
    // Asks the processor to fetch the index entry of that id, so that a
    // find() a little later does not wait for memory. Changes nothing.
    void prefetch(int id) const;

    std::size_t size() const { return m_films.size(); }
    bool empty() const { return m_films.empty(); }
    void clear();

    iterator begin() { return m_films.begin(); }
    iterator end() { return m_films.end(); }
    const_iterator begin() const { return m_films.begin(); }
    const_iterator end() const { return m_films.end(); }

    // All ids in ascending order.
    std::set<int> ids() const;

    const Map &records() const { return m_films; }

    // Every record in ascending id order, as a flat array. A walk over all
    // films along it reads no map links and can fetch records a few films
    // ahead. Made on first use after the set of films changed (the array is
    // valid until the next insert, erase or clear), so like every change to
    // the catalogue it belongs to one thread at a time.
    const std::vector<FilmRecord *> &inIdOrder();

private:
    // Looking a film up by id happens once per ticked row, so select-all
    // over a large list would spend most of its time walking the ordered
    // map. This open-addressing table from id to the map's node (nodes never
    // move) answers in one or two probes without a heap block per film.
    struct Slot {
        int id = 0;
        FilmRecord *film = nullptr; // nullptr = empty slot
    };
    std::size_t slotFor(int id) const;
    void reserveIndex(std::size_t films);
    void indexInsert(int id, FilmRecord *film);
    void indexErase(int id);
    void rebuildIndex();

    Map m_films;
    std::vector<Slot> m_index; // size 0 or a power of two
    std::vector<FilmRecord *> m_order;
    bool m_orderValid = false;
};

} // namespace corvala
