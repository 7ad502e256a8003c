#pragma once
// A synthetic shop catalogue for benchmarks: films with realistic field
// lengths (Chinese and English titles, format and subtitle texts, star texts
// of cast names and countries), ids that are not contiguous, related ids that
// point at other films. The same options always give the same bytes, on every
// platform: the generator uses its own random number generator, not the
// standard library's distributions.

#include "core/catalogue/film_record.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace corvala::bench {

struct CatalogueGenOptions {
    int films = 20000;
    quint64 seed = 1108;
    int firstId = 1000; // ids start here and grow by 1 to maxIdGap
    int maxIdGap = 7;
};

// The film ids the options produce, ascending.
std::vector<int> generatedIds(const CatalogueGenOptions &options);

// The catalogue itself, star texts included (already cleaned, as the star
// cache holds them), all personal flags at their defaults.
FilmCatalogue generateCatalogue(const CatalogueGenOptions &options);

// hdfilmnew.dat-style bytes: UTF-8 byte-order mark, one 15-column film line
// per film, CR LF line ends.
QByteArray generateFilmFile(const CatalogueGenOptions &options);

// hdstar.dat-style bytes: byte-order mark, "id|starVersion|starText" lines,
// CR LF line ends.
QByteArray generateStarFile(const CatalogueGenOptions &options);

// Writes hdfilm.dat (empty, as when the base file predates every film),
// hdfilmnew.dat and hdstar.dat into folder. Returns false when a file could
// not be written.
bool writeCatalogueFiles(const QString &folder, const CatalogueGenOptions &options);

} // namespace corvala::bench
