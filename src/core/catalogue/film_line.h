#pragma once
// The "|"-separated text line in which a film travels in the cache files and
// in the server's catalogue answers. Current lines have 15 columns (the last
// one the record's version); files written by older versions have 14.
#include "core/catalogue/film_record.h"
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace corvala {

inline constexpr int kFilmColumnsOld = 14;
inline constexpr int kFilmColumns = 15;

// Trims the line (line end and a leading byte-order mark go with it) and
// builds a record from it when it splits into exactly expectedCount (14 or
// 15) fields; any other count, or another expectedCount, gives no record.
std::optional<FilmRecord> parseFilmLine(QStringView line, int expectedCount);

// Builds a record from already split fields (14 or 15 of them; other counts
// give no record), with the same rules as parseFilmLine: empty titles become
// " ", a sizeGb shorter than 5 characters gets a leading "0" unless it was
// padded already ("0" and a digit, or a lone "0"), the version is 1 for the
// 14-column form.
std::optional<FilmRecord> filmFromFields(const QStringList &fields);

// Whether a sizeGb field read from a line or a server row gets a leading "0".
// Short sizes are padded so that "4.37" lines up with "25.36" as text, and the
// padded text is what every file holds afterwards; so a size that already
// starts with "0" and a digit ("09.1"), or the lone "0" an empty size became,
// was padded before and is kept. Every reader of film lines uses this rule:
// with two rules a size grew one "0" per load and save.
bool sizeNeedsPadding(QStringView field);

// The 15-column line of the record, texts exactly as held, ending in "\n".
QString formatFilmLine(const FilmRecord &record);

} // namespace corvala
