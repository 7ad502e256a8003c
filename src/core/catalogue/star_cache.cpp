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
// Each becomes a space. None of them shares a character with another, so
// replacing them all in one left-to-right pass gives the same text as
// replacing one after the other.
qsizetype noiseLength(QStringView text, qsizetype i)
{
    switch (text[i].unicode()) {
    case u'《': case u'》': case u'(': case u')': case u'[': case u']': case u'【': case u'】':
        return 1;
    case u'饰':
        return text.sliced(i).startsWith(u"饰演") ? 2 : 0;
    case u'<':
        return text.sliced(i).startsWith(u"<BR>") ? 4 : 0;
    case u'·':
        return text.sliced(i).startsWith(u"···") ? 3 : 0;
    default:
        return 0;
    }
}

// Appends characters, halving runs of spaces the way one left-to-right pass
// of "  " -> " " does (a run of k spaces keeps ceil(k / 2)).
class SpaceHalver {
public:
    explicit SpaceHalver(QString &out) : m_out(out) {}
    void put(QChar c)
    {
        if (c == u' ') {
            if (m_pending) {
                m_out += u' ';
                m_pending = false;
            } else {
                m_pending = true;
            }
            return;
        }
        finish();
        m_out += c;
    }
    void finish()
    {
        if (m_pending) {
            m_out += u' ';
            m_pending = false;
        }
    }

private:
    QString &m_out;
    bool m_pending = false;
};

QStringView trimView(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isTrimSpace(s[begin]))
        ++begin;
    while (end > begin && isTrimSpace(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

QString trimmed(QString s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isTrimSpace(s[begin]))
        ++begin;
    while (end > begin && isTrimSpace(s[end - 1]))
        --end;
    if (begin == 0 && end == s.size())
        return s;
    return s.mid(begin, end - begin);
}

} // namespace

QString cleanStarSpacing(QStringView text)
{
    QString out;
    out.reserve(text.size());
    SpaceHalver halver(out);
    for (QChar c : text)
        halver.put(c);
    halver.finish();
    return trimmed(std::move(out));
}

QString cleanStarText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    SpaceHalver halver(out);
    for (qsizetype i = 0; i < text.size();) {
        if (const qsizetype n = noiseLength(text, i)) {
            halver.put(u' ');
            i += n;
        } else {
            halver.put(text[i]);
            ++i;
        }
    }
    halver.finish();
    return trimmed(std::move(out));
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
        const QString decoded = QString::fromUtf8(piece);
        const QStringView line = trimView(decoded);
        // Exactly columns - 1 separators, found without copying fields.
        const qsizetype bar1 = line.indexOf(u'|');
        if (bar1 < 0)
            return;
        const qsizetype bar2 = line.indexOf(u'|', bar1 + 1);
        if ((result.columns == 2) != (bar2 < 0))
            return;
        if (bar2 >= 0 && line.indexOf(u'|', bar2 + 1) >= 0)
            return;
        FilmRecord *film = catalogue.find(decimalValue(line.first(bar1)));
        if (!film)
            return;
        if (result.columns == 2) {
            film->star.starVersion = 1;
            film->star.starText = cleanStarSpacing(line.sliced(bar1 + 1));
        } else {
            film->star.starVersion = decimalValue(line.sliced(bar1 + 1, bar2 - bar1 - 1));
            film->star.starText = cleanStarText(line.sliced(bar2 + 1));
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
