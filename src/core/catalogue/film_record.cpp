#include "core/catalogue/film_record.h"

#include "core/common/packed_texts.h"

#include <algorithm>
#include <cstring>

#include <iterator>
#include <utility>

namespace corvala {

namespace {

std::size_t hashId(int id)
{
    // Ids grow in small, uneven steps; multiplying and folding the high half
    // down spreads them over the low bits the table uses.
    quint64 h = quint64(quint32(id)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
    return std::size_t(h);
}

} // namespace

QString FilmRecord::textString(FilmField field) const
{
    const Room r = room(static_cast<std::size_t>(field));
    return sharedSlice(m_texts, r.begin, qsizetype(r.end) - r.begin - 1);
}

FilmRecord::Room FilmRecord::wideRoom(std::size_t i) const
{
    quint32 ends[kFilmFieldCount];
    std::memcpy(ends, m_texts.constData() + m_texts.size() - 2 * qsizetype(kFilmFieldCount), sizeof ends);
    return {i == 0 ? 0u : ends[i - 1], ends[i]};
}

void FilmRecord::setText(FilmField field, QStringView value)
{
    QStringView texts[kFilmFieldCount];
    for (std::size_t i = 0; i < kFilmFieldCount; ++i)
        texts[i] = text(static_cast<FilmField>(i));
    texts[static_cast<std::size_t>(field)] = value;
    setTexts(texts);
}

void FilmRecord::setTexts(const QStringView (&texts)[kFilmFieldCount])
{
    quint32 ends[kFilmFieldCount];
    // The views may point into the old block: it goes only once the new
    // one is filled.
    QString block = packTextBlock(texts, ends, kFilmFieldCount);
    const quint32 total = ends[kFilmFieldCount - 1];
    if (total < kWideEnds) {
        std::copy(std::begin(ends), std::end(ends) - 1, std::begin(m_textEnds));
    } else {
        char16_t units[2 * kFilmFieldCount];
        static_assert(sizeof units == sizeof ends);
        std::memcpy(units, ends, sizeof ends);
        block.append(QStringView(units, std::size(units)));
        m_textEnds[0] = kWideEnds;
    }
    m_texts.swap(block);
}

bool FilmRecord::operator==(const FilmRecord &other) const
{
    if (id != other.id || version != other.version || !(star == other.star) || visible != other.visible ||
        watched != other.watched || selected != other.selected || highlighted != other.highlighted ||
        nameCellFlag != other.nameCellFlag || !(relatedIds == other.relatedIds))
        return false;
    for (std::size_t i = 0; i < kFilmFieldCount; ++i)
        if (text(static_cast<FilmField>(i)) != other.text(static_cast<FilmField>(i)))
            return false;
    return true;
}

FilmCatalogue::FilmCatalogue(const FilmCatalogue &other) : m_films(other.m_films)
{
    rebuildIndex();
}

FilmCatalogue::FilmCatalogue(FilmCatalogue &&other) noexcept
    : m_films(std::move(other.m_films)), m_index(std::move(other.m_index))
{
    // The map's nodes moved with it, so the index still points at them.
    other.clear();
}

FilmCatalogue &FilmCatalogue::operator=(const FilmCatalogue &other)
{
    if (this != &other) {
        m_films = other.m_films;
        rebuildIndex();
    }
    return *this;
}

FilmCatalogue &FilmCatalogue::operator=(FilmCatalogue &&other) noexcept
{
    if (this != &other) {
        m_films = std::move(other.m_films);
        m_index = std::move(other.m_index);
        m_order.clear();
        m_orderValid = false;
        other.clear();
    }
    return *this;
}

void FilmCatalogue::clear()
{
    m_films.clear();
    m_index.clear();
    m_order.clear();
    m_orderValid = false;
}

const std::vector<FilmRecord *> &FilmCatalogue::inIdOrder()
{
    if (!m_orderValid) {
        m_order.clear();
        m_order.reserve(m_films.size());
        for (auto &entry : m_films)
            m_order.push_back(&entry.second);
        m_orderValid = true;
    }
    return m_order;
}

std::size_t FilmCatalogue::slotFor(int id) const
{
    const std::size_t mask = m_index.size() - 1;
    std::size_t i = hashId(id) & mask;
    while (m_index[i].film && m_index[i].id != id)
        i = (i + 1) & mask;
    return i;
}

void FilmCatalogue::reserveIndex(std::size_t films)
{
    // Kept at most half full so that probe runs stay short.
    if (films * 2 <= m_index.size())
        return;
    std::size_t capacity = m_index.empty() ? 64 : m_index.size();
    while (capacity < films * 2)
        capacity *= 2;
    std::vector<Slot> old;
    old.swap(m_index);
    m_index.assign(capacity, Slot{});
    for (const Slot &slot : old)
        if (slot.film)
            m_index[slotFor(slot.id)] = slot;
}

void FilmCatalogue::indexInsert(int id, FilmRecord *film)
{
    m_orderValid = false;
    reserveIndex(m_films.size());
    m_index[slotFor(id)] = Slot{id, film};
}

void FilmCatalogue::indexErase(int id)
{
    m_orderValid = false;
    if (m_index.empty())
        return;
    const std::size_t mask = m_index.size() - 1;
    std::size_t hole = slotFor(id);
    if (!m_index[hole].film)
        return;
    m_index[hole] = Slot{};
    // Close the gap: move later entries of the probe run back so that every
    // entry stays reachable from its home slot.
    std::size_t i = (hole + 1) & mask;
    while (m_index[i].film) {
        const std::size_t home = hashId(m_index[i].id) & mask;
        const bool reachable = (i > hole) ? (home > hole && home <= i) : (home > hole || home <= i);
        if (!reachable) {
            m_index[hole] = m_index[i];
            m_index[i] = Slot{};
            hole = i;
        }
        i = (i + 1) & mask;
    }
}

void FilmCatalogue::rebuildIndex()
{
    m_orderValid = false;
    m_index.clear();
    for (auto &entry : m_films)
        indexInsert(entry.first, &entry.second);
}

bool FilmCatalogue::insert(const FilmRecord &record)
{
    const auto [it, stored] = m_films.try_emplace(record.id, record);
    if (stored)
        indexInsert(it->first, &it->second);
    return stored;
}

bool FilmCatalogue::insert(FilmRecord &&record)
{
    const int id = record.id;
    // try_emplace leaves `record` untouched when the id is already present.
    const auto [it, stored] = m_films.try_emplace(id, std::move(record));
    if (stored)
        indexInsert(it->first, &it->second);
    return stored;
}

std::size_t FilmCatalogue::insertAll(Map &films)
{
    std::size_t added = 0;
    // Grown once for all of them rather than doubling step by step.
    reserveIndex(m_films.size() + films.size());
    // Each film's index entry is a random place in a large table: a second
    // cursor a few films ahead asks for those entries early.
    auto ahead = films.begin();
    for (int i = 0; i < 8 && ahead != films.end(); ++i)
        ++ahead;
    for (auto it = films.begin(); it != films.end();) {
        if (ahead != films.end()) {
            prefetch(ahead->first);
            ++ahead;
        }
        const auto next = std::next(it);
        auto node = films.extract(it);
        // Ids mostly arrive above every id held, where the end is the right
        // hint; a failed insertion leaves the node with us.
        const auto at = m_films.insert(m_films.end(), std::move(node));
        if (node) {
            films.insert(next, std::move(node));
        } else {
            indexInsert(at->first, &at->second);
            ++added;
        }
        it = next;
    }
    return added;
}

bool FilmCatalogue::erase(int id)
{
    if (m_films.erase(id) == 0)
        return false;
    indexErase(id);
    return true;
}

void FilmCatalogue::prefetch(int id) const
{
    if (!m_index.empty())
        __builtin_prefetch(&m_index[hashId(id) & (m_index.size() - 1)]);
}

FilmRecord *FilmCatalogue::find(int id)
{
    if (m_index.empty())
        return nullptr;
    return m_index[slotFor(id)].film;
}

const FilmRecord *FilmCatalogue::find(int id) const
{
    if (m_index.empty())
        return nullptr;
    return m_index[slotFor(id)].film;
}

bool FilmCatalogue::contains(int id) const
{
    return find(id) != nullptr;
}

std::set<int> FilmCatalogue::ids() const
{
    std::set<int> result;
    for (const auto &entry : m_films)
        result.insert(result.end(), entry.first);
    return result;
}

} // namespace corvala
