#pragma once
// Star texts: the names of cast and director and further descriptive words of
// each film. They are never shown; the keyword search and the search options
// look for people, countries and languages in them. They travel separately
// from the catalogue and are cached in hdstar.dat:
//   3-column form (what we write):  id|starVersion|starText
//   2-column form (older files):    id|starText           (starVersion 1)
// The first line of a file decides its form.

#include <QString>
#include <QStringView>

namespace corvala {

class FilmCatalogue;
struct StarRecord;

inline constexpr char16_t kStarCacheFile[] = u"hdstar.dat";
// hdstar.dat counts as a usable cache at start-up only when larger than this.
inline constexpr qint64 kUsableStarCacheBytes = 102400;

// Every star text is cleaned before it is held: role words, line-break tags,
// brackets and the "···" separator become spaces, runs of spaces are halved
// in one pass, and the ends are trimmed.
QString cleanStarText(QStringView text);
// Only the spacing part of the cleaning (used for the old 2-column files).
QString cleanStarSpacing(QStringView text);

struct StarCacheReadResult {
    bool opened = false; // false: file missing or unreadable, nothing changed
    int columns = 0;     // 2 or 3; 0 when the first line matched neither form
    int filmsUpdated = 0;
};

// Reads a star cache file into the catalogue: for every line of the file's
// form whose id the catalogue holds, sets the film's star version and cleaned
// star text. Lines of another field count and ids the catalogue does not hold
// are skipped.
StarCacheReadResult readStarCache(const QString &path, FilmCatalogue &catalogue);

// One star line as written to hdstar.dat, "id|starVersion|starText\n" with the
// text trimmed at both ends (the cache writer turns "\n" into CR LF).
QString formatStarLine(int id, const StarRecord &star);

} // namespace corvala
