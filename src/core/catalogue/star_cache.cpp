#include "core/catalogue/star_cache.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/film_record.h"
#include "core/common/text_rules.h"

#include <QFile>
#include <QFileInfo>

namespace corvala {

namespace {

// Words and marks the shop's star texts carry around names: the role word,
// line-break tags, brackets and the middle-dot separator of translated names.
// None of them shares a character with another, so replacing them one after
// the other gives the same text as one pass would.
const QString kStarNoise[] = {
    QStringLiteral("饰演"), QStringLiteral("<BR>"), QStringLiteral("《"), QStringLiteral("》"),
    QStringLiteral("("),    QStringLiteral(")"),    QStringLiteral("["), QStringLiteral("]"),
    QStringLiteral("【"),   QStringLiteral("】"),   QStringLiteral("···"),
};

} // namespace

QString cleanStarSpacing(QStringView text)
{
    // One left-to-right pass: four spaces become two, three become two.
    QString s = text.toString();
    s.replace(QStringLiteral("  "), QStringLiteral(" "));
    return trimText(s);
}

QString cleanStarText(QStringView text)
{
    QString s = text.toString();
    const QString space = QStringLiteral(" ");
    for (const QString &noise : kStarNoise)
        s.replace(noise, space);
    return cleanStarSpacing(s);
}

StarCacheReadResult readStarCache(const QString &path, FilmCatalogue &catalogue)
{
    StarCacheReadResult result;
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return result;
    result.opened = true;
    const QByteArray bytes = file.readAll();
    const int separators = firstLineSeparators(bytes);
    if (separators != 1 && separators != 2)
        return result;
    result.columns = separators + 1;

    forEachCachePiece(QByteArrayView(bytes), [&](QByteArrayView piece) {
        const QString line = trimText(QString::fromUtf8(piece));
        const std::optional<QStringList> fields = splitFields(line, u'|', result.columns);
        if (!fields)
            return;
        FilmRecord *film = catalogue.find(decimalValue(fields->at(0)));
        if (!film)
            return;
        if (result.columns == 2) {
            film->star.starVersion = 1;
            film->star.starText = cleanStarSpacing(fields->at(1));
        } else {
            film->star.starVersion = decimalValue(fields->at(1));
            film->star.starText = cleanStarText(fields->at(2));
        }
        ++result.filmsUpdated;
    });
    return result;
}

QString formatStarLine(int id, const StarRecord &star)
{
    return QString::number(id) + u'|' + QString::number(star.starVersion) + u'|' + trimText(star.starText) + u'\n';
}

} // namespace corvala
