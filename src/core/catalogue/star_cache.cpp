#include "core/catalogue/star_cache.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/film_record.h"
#include "core/common/packed_texts.h"
#include "core/common/text_rules.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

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
    case u'《':
    case u'》':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'【':
    case u'】':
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

// Writes characters into a buffer at least as long as the input, halving
// runs of spaces the way one left-to-right pass of "  " -> " " does (a run of
// k spaces keeps ceil(k / 2)), and trims the result. Star caches hold a
// hundred thousand texts, so this avoids QString's per-character appends.
class SpaceHalver {
public:
    explicit SpaceHalver(QChar *out) : m_begin(out), m_p(out) {}
    void put(char16_t c)
    {
        if (c == u' ') {
            if (m_pending) {
                *m_p++ = QChar(u' ');
                m_pending = false;
            } else {
                m_pending = true;
            }
            return;
        }
        if (m_pending) {
            *m_p++ = QChar(u' ');
            m_pending = false;
        }
        *m_p++ = QChar(c);
    }
    // The text written, trimmed: a view into the buffer.
    QStringView take()
    {
        if (m_pending)
            *m_p++ = QChar(u' ');
        return trimmedView(QStringView(m_begin, m_p - m_begin));
    }

private:
    QChar *m_begin;
    QChar *m_p;
    bool m_pending = false;
};

// The halved text as a string of its own, in the buffer it was written to
// when it starts there.
QString halvedString(QString &buffer, QStringView halved)
{
    if (halved.data() == buffer.constData()) {
        buffer.truncate(halved.size());
        return std::move(buffer);
    }
    return halved.toString();
}

QStringView halveSpacing(QStringView text, QChar *out)
{
    SpaceHalver halver(out);
    for (QChar c : text)
        halver.put(c.unicode());
    return halver.take();
}

QStringView halveStarText(QStringView text, QChar *out)
{
    SpaceHalver halver(out);
    for (qsizetype i = 0; i < text.size();) {
        if (const qsizetype n = noiseLength(text, i)) {
            halver.put(u' ');
            i += n;
        } else {
            halver.put(text[i].unicode());
            ++i;
        }
    }
    return halver.take();
}

} // namespace

QString cleanStarSpacing(QStringView text)
{
    QString buffer(text.size() + 1, Qt::Uninitialized);
    return halvedString(buffer, halveSpacing(text, buffer.data()));
}

QString cleanStarText(QStringView text)
{
    QString buffer(text.size() + 1, Qt::Uninitialized);
    return halvedString(buffer, halveStarText(text, buffer.data()));
}

StarCacheReadResult readStarCache(const QString &path, FilmCatalogue &catalogue)
{
    StarCacheReadResult result;
    CacheFileBytes file;
    if (QFileInfo(path).isDir() || !file.open(path))
        return result;
    result.opened = true;
    const QByteArrayView bytes = file.bytes();
    const int separators = firstLineSeparators(bytes);
    if (separators != 1 && separators != 2)
        return result;
    result.columns = separators + 1;

    // Lines are decoded and cleaned on every core, then applied in file
    // order (a later line of an id overwrites an earlier one, as reading
    // line by line does).
    struct StarLine {
        int id;
        StarRecord star;
    };
    const int columns = result.columns;
    std::vector<std::vector<StarLine>> chunks = fillChunksInParallel<std::vector<StarLine>>(
        bytes, [columns](QByteArrayView range, std::vector<StarLine> &lines) {
            lines.reserve(std::size_t(range.size() / 90 + 1));
            // The cleaned texts are written into one buffer and kept in the
            // pool's shared blocks: no heap block of its own per star text.
            TextPool pool;
            std::vector<QChar> cleaned;
            forEachCachePiece(range, [&](QByteArrayView piece) {
                const QString decoded = QString::fromUtf8(piece);
                const QStringView line = trimmedView(decoded);
                // Exactly columns - 1 separators, found without copying fields.
                const qsizetype bar1 = line.indexOf(u'|');
                if (bar1 < 0)
                    return;
                const qsizetype bar2 = line.indexOf(u'|', bar1 + 1);
                if ((columns == 2) != (bar2 < 0))
                    return;
                if (bar2 >= 0 && line.indexOf(u'|', bar2 + 1) >= 0)
                    return;
                const int id = decimalValue(line.first(bar1));
                const QStringView text = line.sliced((columns == 2 ? bar1 : bar2) + 1);
                if (cleaned.size() < std::size_t(text.size()) + 1)
                    cleaned.resize(std::size_t(text.size()) + 1);
                if (columns == 2)
                    lines.push_back({id, {1, pool.take(halveSpacing(text, cleaned.data()))}});
                else
                    lines.push_back({id,
                                     {decimalValue(line.sliced(bar1 + 1, bar2 - bar1 - 1)),
                                      pool.take(halveStarText(text, cleaned.data()))}});
            });
        });

    // Each line's film is looked up in the id index. The records lie all
    // over the heap, so the index entries and records of the lines a little
    // further on are fetched ahead while this one is applied.
    std::vector<StarLine *> order;
    std::size_t total = 0;
    for (const std::vector<StarLine> &lines : chunks)
        total += lines.size();
    order.reserve(total);
    for (std::vector<StarLine> &lines : chunks)
        for (StarLine &line : lines)
            order.push_back(&line);
    constexpr std::size_t kIndexAhead = 16;
    constexpr std::size_t kRecordAhead = 8;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + kIndexAhead < order.size())
            catalogue.prefetch(order[i + kIndexAhead]->id);
        if (i + kRecordAhead < order.size())
            if (const FilmRecord *ahead = catalogue.find(order[i + kRecordAhead]->id))
                __builtin_prefetch(&ahead->star, 1);
        StarLine &line = *order[i];
        FilmRecord *film = catalogue.find(line.id);
        if (!film)
            continue;
        film->star = std::move(line.star);
        ++result.filmsUpdated;
    }
    return result;
}

QString formatStarLine(int id, const StarRecord &star)
{
    return QString::number(id) + u'|' + QString::number(star.starVersion) + u'|' + trimText(star.starText) + u'\n';
}

} // namespace corvala
