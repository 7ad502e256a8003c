#pragma once

// Films as the shop's catalogue lines carry them, for the list-view tests.

#include "core/catalogue/film_line.h"
#include "core/catalogue/film_record.h"

#include <QString>
#include <QtTest>

namespace corvala::testing {

// A film from a 15-column catalogue line; fails the test when it does not
// parse, so that a fixture typo cannot pass silently.
inline FilmRecord filmFromLine(const QString &line)
{
    const auto film = parseFilmLine(line, kFilmColumns);
    if (!film) {
        QTest::qFail(qPrintable(QStringLiteral("fixture line does not parse: ") + line), __FILE__, __LINE__);
        FilmRecord broken;
        broken.id = -1;
        return broken;
    }
    return *film;
}

// A small film: id, category, popularity, release date, rating, related ids.
inline FilmRecord film(int id, const QString &category, int popularity = 50,
                       const QString &released = QStringLiteral("2010-01-01"),
                       const QString &rating = QStringLiteral("7.0"), const QString &related = QString())
{
    return filmFromLine(QStringLiteral("%1|%2|Film %1|影片%1|%3|%4|%5|4.37|1080P MKV|中英|2012-05-%6||%7|0|1")
                            .arg(id)
                            .arg(category)
                            .arg(rating)
                            .arg(popularity)
                            .arg(released)
                            .arg(10 + id % 20)
                            .arg(related));
}

} // namespace corvala::testing
