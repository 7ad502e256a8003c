#include "core/catalogue/film_line.h"

#include "core/common/text_rules.h"

namespace corvala {

namespace {

QString titleOrSpace(const QString &field)
{
    // Only the exactly empty text is replaced; a field of spaces is kept.
    return field.isEmpty() ? QStringLiteral(" ") : field;
}

} // namespace

bool sizeNeedsPadding(QStringView field)
{
    if (field.size() >= 5)
        return false;
    if (field == u"0" || (field.size() >= 2 && field[0] == u'0' && field[1].isDigit()))
        return false;
    return true;
}

std::optional<FilmRecord> filmFromFields(const QStringList &fields)
{
    if (fields.size() != kFilmColumns && fields.size() != kFilmColumnsOld)
        return std::nullopt;
    FilmRecord film;
    film.id = decimalValue(fields[0]);
    film.category = fields[1];
    film.englishName = titleOrSpace(fields[2]);
    film.chineseName = titleOrSpace(fields[3]);
    film.imdbScore = fields[4];
    film.popularity = fields[5];
    film.releaseDate = fields[6];
    film.sizeGb = sizeNeedsPadding(fields[7]) ? QLatin1Char('0') + fields[7] : fields[7];
    film.format = fields[8];
    film.subtitles = fields[9];
    film.updateDate = fields[10];
    film.reservedText = fields[11];
    film.relatedIds = parseIdList(fields[12]);
    film.nameCellFlag = decimalValue(fields[13]);
    film.version = fields.size() == kFilmColumns ? decimalValue(fields[14]) : 1;
    film.visible = 1;
    film.watched = 0;
    film.selected = 0;
    return film;
}

std::optional<FilmRecord> parseFilmLine(QStringView line, int expectedCount)
{
    if (expectedCount != kFilmColumns && expectedCount != kFilmColumnsOld)
        return std::nullopt;
    const QString trimmed = trimText(line);
    const auto fields = splitFields(trimmed, u'|', expectedCount);
    if (!fields)
        return std::nullopt;
    return filmFromFields(*fields);
}

QString formatFilmLine(const FilmRecord &record)
{
    const QChar sep = u'|';
    QString line;
    line.reserve(256);
    line += QString::number(record.id);
    for (const QString *text : {&record.category, &record.englishName, &record.chineseName, &record.imdbScore,
                                &record.popularity, &record.releaseDate, &record.sizeGb, &record.format,
                                &record.subtitles, &record.updateDate, &record.reservedText}) {
        line += sep;
        line += *text;
    }
    line += sep;
    line += formatIdList(record.relatedIds);
    line += sep;
    line += QString::number(record.nameCellFlag);
    line += sep;
    line += QString::number(record.version);
    line += u'\n';
    return line;
}

} // namespace corvala
