/*
 * Converts film records to and from their "|"-separated line. Parsing trims and splits the text,
 * then filmFromFields normalises titles and size; formatting writes the held texts back unchanged,
 * so the column order here and the FilmField order must stay in step.
 */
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
    // A second pass must not pad again: "0.9" has no digit after its zero and becomes "00.9",
    // which is then kept.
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
    const QString englishName = titleOrSpace(fields[2]);
    const QString chineseName = titleOrSpace(fields[3]);
    const QString size = sizeNeedsPadding(fields[7]) ? QLatin1Char('0') + fields[7] : fields[7];
    // These are views, so the substituted strings stay in named locals until setTexts has packed
    // them.
    const QStringView texts[kFilmFieldCount] = {
        fields[1], englishName, chineseName, fields[4],  fields[5],  fields[6],
        size,      fields[8],   fields[9],   fields[10], fields[11],
    };
    film.setTexts(texts);
    film.relatedIds = parseIdList(fields[12]);
    film.nameCellFlag = decimalValue(fields[13]);
    film.version = fields.size() == kFilmColumns ? decimalValue(fields[14]) : 1;
    // No column carries these three, so a record written and parsed again starts from these
    // values.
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
    // One id, eleven texts and three closing columns make 15, also for a record read from 14.
    for (std::size_t i = 0; i < kFilmFieldCount; ++i) {
        line += sep;
        line += record.text(static_cast<FilmField>(i));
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
