#pragma once

#include <QDateTime>
#include <QStringView>

namespace corvala {

// Reads a film's release-date text as the shop writes it: "2010-07-16",
// "2010/7/16", "2010.7.16" or "2010年7月16日", optionally followed by a time
// ("12:30" or "12:30:05") or by a note that starts with something other than a
// digit ("2010-07-16(美国)"). A year and month alone give the first day of that
// month, a year alone the first of January. Anything else, and dates that do
// not exist (2010-02-30), give 1900-01-01 00:00:00, so that films without a
// usable date rank as the oldest.
//
// The result carries no time zone (UTC) so that comparing two dates never
// depends on daylight-saving changes.
QDateTime parseReleaseDate(QStringView text);

// The date every unreadable release text stands for.
QDateTime unknownReleaseDate();

// Seconds since 1900-01-01 00:00:00 of the parsed date; the cheap sort key the
// related-films index keeps per film.
qint64 releaseDateKey(QStringView text);

} // namespace corvala
