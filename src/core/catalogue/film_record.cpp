#include "core/catalogue/film_record.h"

#include <utility>

namespace corvala {

bool FilmCatalogue::insert(const FilmRecord &record)
{
    return m_films.try_emplace(record.id, record).second;
}

bool FilmCatalogue::insert(FilmRecord &&record)
{
    const int id = record.id;
    // try_emplace leaves `record` untouched when the id is already present.
    return m_films.try_emplace(id, std::move(record)).second;
}

bool FilmCatalogue::erase(int id)
{
    return m_films.erase(id) > 0;
}

FilmRecord *FilmCatalogue::find(int id)
{
    const auto it = m_films.find(id);
    return it == m_films.end() ? nullptr : &it->second;
}

const FilmRecord *FilmCatalogue::find(int id) const
{
    const auto it = m_films.find(id);
    return it == m_films.end() ? nullptr : &it->second;
}

bool FilmCatalogue::contains(int id) const
{
    return m_films.count(id) > 0;
}

std::set<int> FilmCatalogue::ids() const
{
    std::set<int> result;
    for (const auto &entry : m_films)
        result.insert(result.end(), entry.first);
    return result;
}

} // namespace corvala
