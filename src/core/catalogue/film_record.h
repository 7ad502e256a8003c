#pragma once
// One film of the shop's catalogue and the catalogue itself.
#include "core/catalogue/related_ids.h"

#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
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

// The eleven texts of a film, in the order of its cache line.
enum class FilmField : std::uint8_t {
    Category,
    EnglishName,
    ChineseName,
    ImdbScore,
    Popularity,
    ReleaseDate,
    SizeGb,
    Format,
    Subtitles,
    UpdateDate,
    ReservedText,
};
inline constexpr std::size_t kFilmFieldCount = 11;

struct FilmRecord {
    // What walks over many films read first (the flags, and where the texts
    // lie) comes first, so that it shares as few cache lines as it can. The
    // flags hold 0 or 1 each.
    int id = 0;
    int version = 0;
    int nameCellFlag = 0;
    std::uint8_t visible = 1;
    std::uint8_t watched = 0;
    std::uint8_t selected = 0;
    std::uint8_t highlighted = 0;

private:
    // The texts one after the other, each but an empty one followed by a
    // '\0' (so a text handed out as a QString is terminated as Qt keeps its
    // own). m_textEnds[i] is where text i's room ends; the last text's room
    // ends with the block. A film's texts take a few hundred units, so the
    // ends fit 16 bits; a block of 0xFFFF units or more (never seen in a
    // shop's catalogue, but a line may be that long) keeps its ends as
    // 32-bit values in the block's last 22 units instead, which
    // m_textEnds[0] == kWideEnds tells.
    static constexpr quint16 kWideEnds = 0xFFFF;
    quint16 m_textEnds[kFilmFieldCount - 1] = {};
    QString m_texts;

    struct Room {
        quint32 begin;
        quint32 end;
    };
    Room room(std::size_t i) const
    {
        if (Q_UNLIKELY(m_textEnds[0] == kWideEnds))
            return wideRoom(i);
        return {i == 0 ? 0u : m_textEnds[i - 1], i + 1 < kFilmFieldCount ? m_textEnds[i] : quint32(m_texts.size())};
    }
    Room wideRoom(std::size_t i) const;

public:
    StarRecord star;
    RelatedIds relatedIds;

    // A film's texts are read, kept and dropped together, so they live in
    // one heap block behind one text header, with where each ends, instead
    // of eleven 24-byte headers (a hundred thousand films hold twenty
    // megabytes less). A text handed out as a QString shares the block; the
    // views are valid until the next change to this film's texts.
    QStringView text(FilmField field) const
    {
        const Room r = room(static_cast<std::size_t>(field));
        // Each text but an empty one is followed by a '\0' in the block.
        return r.end == r.begin ? QStringView() : QStringView(m_texts.constData() + r.begin, r.end - r.begin - 1);
    }
    QString textString(FilmField field) const;
    // Asks the processor for the record's first lines (flags, text ends and
    // the texts' header), for walks over many films that ask for memory
    // ahead of reading it.
    void prefetchHead() const
    {
        const char *begin = reinterpret_cast<const char *>(this);
        const char *last = reinterpret_cast<const char *>(&m_texts + 1) - 1;
        for (const char *p = begin; p < last; p += 64)
            __builtin_prefetch(p);
        __builtin_prefetch(last);
    }
    void setText(FilmField field, QStringView value);
    // All eleven at once, in FilmField order (one block made).
    void setTexts(const QStringView (&texts)[kFilmFieldCount]);

    QString category() const { return textString(FilmField::Category); }
    QString englishName() const { return textString(FilmField::EnglishName); }
    QString chineseName() const { return textString(FilmField::ChineseName); }
    QString imdbScore() const { return textString(FilmField::ImdbScore); }
    QString popularity() const { return textString(FilmField::Popularity); }
    QString releaseDate() const { return textString(FilmField::ReleaseDate); }
    QString sizeGb() const { return textString(FilmField::SizeGb); }
    QString format() const { return textString(FilmField::Format); }
    QString subtitles() const { return textString(FilmField::Subtitles); }
    QString updateDate() const { return textString(FilmField::UpdateDate); }
    QString reservedText() const { return textString(FilmField::ReservedText); }
    void setCategory(const QString &v) { setText(FilmField::Category, v); }
    void setEnglishName(const QString &v) { setText(FilmField::EnglishName, v); }
    void setChineseName(const QString &v) { setText(FilmField::ChineseName, v); }
    void setImdbScore(const QString &v) { setText(FilmField::ImdbScore, v); }
    void setPopularity(const QString &v) { setText(FilmField::Popularity, v); }
    void setReleaseDate(const QString &v) { setText(FilmField::ReleaseDate, v); }
    void setSizeGb(const QString &v) { setText(FilmField::SizeGb, v); }
    void setFormat(const QString &v) { setText(FilmField::Format, v); }
    void setSubtitles(const QString &v) { setText(FilmField::Subtitles, v); }
    void setUpdateDate(const QString &v) { setText(FilmField::UpdateDate, v); }
    void setReservedText(const QString &v) { setText(FilmField::ReservedText, v); }

    bool operator==(const FilmRecord &other) const;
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
