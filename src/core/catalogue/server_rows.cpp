/*
 * Turns the row texts of two server answers into maps keyed by id. A row is split at the bar, has
 * its line breaks replaced, and only then is read into a record; one that does not split as
 * required is skipped.
 */
#include "core/catalogue/server_rows.h"

#include "core/catalogue/film_line.h"
#include "core/catalogue/star_cache.h"
#include "core/common/text_rules.h"

namespace corvala {

std::map<int, FilmRecord> parseCatalogueRows(const QStringList &rowTexts)
{
    std::map<int, FilmRecord> out;
    for (const QString &row : rowTexts) {
        auto fields = splitFields(row, QLatin1Char('|'), kFilmColumns);
        if (!fields)
            continue;
        lineBreaksToSpaces(*fields);
        auto record = filmFromFields(*fields);
        if (!record)
            continue;
        // Copied out first, so that the key does not refer into the record being moved from.
        const int id = record->id;
        out.emplace(id, std::move(*record));
    }
    return out;
}

std::map<int, StarRecord> parseStarRows(const QStringList &rowTexts)
{
    std::map<int, StarRecord> out;
    for (const QString &row : rowTexts) {
        auto fields = splitFields(row, QLatin1Char('|'), 3);
        if (!fields)
            continue;
        lineBreaksToSpaces(*fields);
        // Unlike a film row, a star row cannot be rejected once it has split.
        StarRecord star;
        star.starVersion = decimalValue(fields->at(1));
        star.starText = cleanStarText(fields->at(2));
        out.emplace(decimalValue(fields->at(0)), std::move(star));
    }
    return out;
}

} // namespace corvala
