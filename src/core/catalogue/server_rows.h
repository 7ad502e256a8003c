#pragma once
// The rows of the server's catalogue and star answers.
#include "core/catalogue/film_record.h"

#include <QStringList>

#include <map>

namespace corvala {

// Film records of the catalogue answer's row texts: rows that split into
// exactly 15 fields at "|" (not trimmed first); others (a header row) are
// skipped. The first row of an id wins.
std::map<int, FilmRecord> parseCatalogueRows(const QStringList &rowTexts);

// Star records of the star answer's row texts: rows of exactly 3 fields
// (id, star version, text; not trimmed first); the text is cleaned. The
// first row of an id wins.
std::map<int, StarRecord> parseStarRows(const QStringList &rowTexts);

} // namespace corvala
