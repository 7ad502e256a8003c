#pragma once
// Reading a film id list stored in an INI file (the personal record's sets).
#include <QString>
#include <set>

namespace corvala {

class FilmCatalogue;

// Reads the key's value (empty default, 40960-character buffer, so a longer
// value is cut), trims it, splits it at "," and keeps each piece, read with
// the leading-integer rule, only when the catalogue holds a film of that id.
// A missing file, section or key or an empty value gives the empty set.
std::set<int> readCatalogueIdSet(const QString &file, const QString &section, const QString &key,
                                 const FilmCatalogue &catalogue);

} // namespace corvala
