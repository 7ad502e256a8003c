/*
 * Filters a stored id list against the catalogue, so the catalogue must already be filled: with an
 * empty one every id is dropped.
 */
#include "core/catalogue/catalogue_id_set.h"

#include "core/catalogue/film_record.h"
#include "core/common/text_rules.h"
#include "core/shell/ini_file.h"

namespace corvala {

std::set<int> readCatalogueIdSet(const QString &file, const QString &section, const QString &key,
                                 const FilmCatalogue &catalogue)
{
    std::set<int> ids;
    const QString value = trimText(IniFile::readString(file, section, key, QString(), IniFile::kLongBuffer));
    if (value.isEmpty())
        return ids;
    for (QStringView piece : QStringView(value).split(u',')) {
        const int id = decimalValue(piece);
        // The set merges repeats: "7,7" gives one entry when film 7 exists.
        if (catalogue.contains(id))
            ids.insert(id);
    }
    return ids;
}

} // namespace corvala
