#include "core/catalogue/catalogue_cache.h"

#include "core/catalogue/film_line.h"
#include "core/catalogue/film_record.h"
#include "core/catalogue/star_cache.h"
#include "core/common/packed_texts.h"
#include "core/common/text_rules.h"
#include "core/shell/ini_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QVarLengthArray>

#include <iterator>

namespace corvala {

std::optional<FilmRecord> parseCacheLine(QStringView rawLine, int columns)
{
    if (columns != kFilmColumns && columns != kFilmColumnsOld)
        return std::nullopt;
    const QStringView line = trimmedView(rawLine);
    QStringView fields[kFilmColumns];
    int n = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype bar = line.indexOf(u'|', start);
        if (n == columns - 1) {
            if (bar >= 0)
                return std::nullopt; // more fields than the form has
            fields[n++] = line.sliced(start);
            break;
        }
        if (bar < 0)
            return std::nullopt; // fewer fields
        fields[n++] = line.sliced(start, bar - start);
        start = bar + 1;
    }

    FilmRecord film;
    film.id = decimalValue(fields[0]);
    // The texts of one film are read, kept and dropped together: one heap
    // block for all of them instead of one each (loading a large catalogue
    // was mostly allocation), and they lie side by side for the searches.
    char16_t paddedSize[5];
    QStringView size = fields[7];
    if (sizeNeedsPadding(size)) {
        paddedSize[0] = u'0';
        for (qsizetype i = 0; i < size.size(); ++i)
            paddedSize[i + 1] = size[i].unicode();
        size = QStringView(paddedSize, size.size() + 1);
    }
    const QStringView space(u" ");
    const QStringView texts[kFilmFieldCount] = {
        fields[1],
        fields[2].isEmpty() ? space : fields[2],
        fields[3].isEmpty() ? space : fields[3],
        fields[4],
        fields[5],
        fields[6],
        size,
        fields[8],
        fields[9],
        fields[10],
        fields[11],
    };
    // They keep a block per film rather than sharing a pool's with the
    // films read before: the searches walk each record and then its texts,
    // which lie next to each other that way (sharing measured slower).
    film.setTexts(texts);
    const QStringView related = trimmedView(fields[12]);
    if (!related.isEmpty()) {
        QVarLengthArray<int, 16> ids;
        for (QStringView piece : related.tokenize(u','))
            ids.push_back(decimalValue(trimmedView(piece)));
        film.relatedIds = RelatedIds::fromIds(ids.begin(), ids.end());
    }
    film.nameCellFlag = decimalValue(fields[13]);
    film.version = columns == kFilmColumns ? decimalValue(fields[14]) : 1;
    return film;
}

namespace {

const QString &timeoutCaption()
{
    static const QString s = QStringLiteral("【温馨提示】获取影片列表超时！");
    return s;
}

const QString &timeoutText()
{
    static const QString s = QStringLiteral("请检查网络是否连通后，再重启Corvala！");
    return s;
}

} // namespace

QString documentsFile(const QString &documentsFolder, const QString &name)
{
    if (documentsFolder.isEmpty())
        return name;
    if (documentsFolder.endsWith(u'/') || documentsFolder.endsWith(u'\\'))
        return documentsFolder + name;
    return documentsFolder + u'/' + name;
}

int firstLineSeparators(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return -1;
    int count = -1;
    // Only the first piece matters; hand the reader no more than it can hold.
    const qsizetype limit = std::min<qsizetype>(bytes.size(), kCacheLinePieceBytes + 2);
    forEachCachePiece(bytes.first(limit), [&](QByteArrayView piece) {
        // "|" is a single byte in UTF-8 and never part of a longer sequence,
        // so counting bytes counts the characters of the decoded line.
        if (count < 0)
            count = int(piece.count('|'));
    });
    return count;
}

std::vector<QByteArrayView> splitAtLineStarts(QByteArrayView bytes, int parts)
{
    // Below this a second thread costs more than it saves.
    constexpr qsizetype kMinRangeBytes = 512 * 1024;
    std::vector<QByteArrayView> ranges;
    parts = int(std::max<qsizetype>(1, std::min<qsizetype>(parts, bytes.size() / kMinRangeBytes)));
    qsizetype begin = 0;
    for (int i = 1; i < parts && begin < bytes.size(); ++i) {
        const qsizetype target = std::max(begin, bytes.size() * i / parts);
        const qsizetype nl = bytes.indexOf('\n', target);
        if (nl < 0)
            break;
        ranges.push_back(bytes.sliced(begin, nl + 1 - begin));
        begin = nl + 1;
    }
    ranges.push_back(bytes.sliced(begin));
    return ranges;
}

CatalogueFileResult readCatalogueFile(const QString &path, bool clearFirst, bool showFilmList, FilmCatalogue &catalogue,
                                      QStringList &completionTitles)
{
    CatalogueFileResult result;
    if (clearFirst) {
        catalogue.clear();
        completionTitles.clear();
    }
    if (!showFilmList) {
        // The shop hides its film list: no catalogue may be left behind.
        QFile::remove(path);
        result.status = CatalogueFileStatus::Deleted;
        return result;
    }
    CacheFileBytes file;
    if (QFileInfo(path).isDir() || !file.open(path))
        return result;
    result.status = CatalogueFileStatus::Loaded;

    const QByteArrayView bytes = file.bytes();
    const int separators = firstLineSeparators(bytes);
    if (separators == kFilmColumnsOld - 1)
        result.columns = kFilmColumnsOld;
    else if (separators == kFilmColumns - 1)
        result.columns = kFilmColumns;
    else
        return result;

    // Lines are parsed on every core, each range into a map of its own (so
    // the records' nodes are made there too) with its completion titles in
    // file order; the ranges are then merged in file order, so the first
    // record of an id still wins.
    struct Chunk {
        FilmCatalogue::Map films;
        QStringList titles;
        int skipped = 0;
    };
    const int columns = result.columns;
    std::vector<Chunk> chunks = fillChunksInParallel<Chunk>(bytes, [columns](QByteArrayView range, Chunk &chunk) {
        chunk.titles.reserve(range.size() / 80 + 2);
        forEachCachePiece(range, [&](QByteArrayView piece) {
            std::optional<FilmRecord> film = parseCacheLine(QString::fromUtf8(piece), columns);
            if (!film) {
                ++chunk.skipped;
                return;
            }
            chunk.titles.append(film->chineseName());
            chunk.titles.append(film->englishName());
            const int id = film->id;
            chunk.films.try_emplace(chunk.films.end(), id, std::move(*film));
        });
    });
    qsizetype titles = completionTitles.size();
    for (const Chunk &chunk : chunks)
        titles += chunk.titles.size();
    completionTitles.reserve(titles);
    for (Chunk &chunk : chunks) {
        result.linesSkipped += chunk.skipped;
        completionTitles.append(std::move(chunk.titles));
        result.filmsAdded += int(catalogue.insertAll(chunk.films));
    }
    return result;
}

CatalogueLoadResult loadCatalogue(const CatalogueLoadOptions &options, FilmCatalogue &catalogue, bool &starStepDone)
{
    CatalogueLoadResult result;
    const QString names[] = {QString::fromUtf16(kBaseCatalogueFile), QString::fromUtf16(kUpdateCatalogueFile)};
    bool first = true;
    for (const QString &name : names) {
        const CatalogueFileResult file = readCatalogueFile(documentsFile(options.documentsFolder, name), first,
                                                           options.showFilmList, catalogue, result.completionTitles);
        first = false;
        if (file.status == CatalogueFileStatus::Unreadable) {
            // Without its catalogue files the program cannot run; forget the
            // last-update text so that the next start refreshes everything.
            IniFile::writeString(options.settingsFile, QStringLiteral("BASE_CFG"), QStringLiteral("LAST_UP"),
                                 std::nullopt);
            result.failureCaption = timeoutCaption();
            result.failureText = timeoutText();
            return result;
        }
    }

    result.filterCombo = fillFilterCombo(options.settingsFile);
    result.completed = true;

    if (starStepDone)
        return result;
    starStepDone = true;
    const QString starPath = documentsFile(options.documentsFolder, QString::fromUtf16(kStarCacheFile));
    const QFileInfo starInfo(starPath);
    bool usable = false;
    if (starInfo.isFile() && starInfo.size() > kUsableStarCacheBytes) {
        QFile probe(starPath);
        usable = probe.open(QIODevice::ReadOnly);
    }
    // An offline run never starts the star worker: it could only fail to
    // reach the server, and that failure closes the program.
    if (!options.offline && (!usable || options.storedStarId < options.serverStarId)) {
        result.starSource = StarSource::StartWorker;
    } else {
        readStarCache(starPath, catalogue);
        result.starSource = StarSource::CacheRead;
    }
    return result;
}

// ---------------------------------------------------------------------------

CacheFileWriter::CacheFileWriter(const QString &path) : m_file(std::make_unique<QSaveFile>(path))
{
    if (!m_file->open(QIODevice::WriteOnly)) {
        m_failed = true;
        return;
    }
    m_buffer.reserve(1 << 20);
    m_buffer.append("\xEF\xBB\xBF", 3);
}

CacheFileWriter::~CacheFileWriter()
{
    if (m_file && m_file->isOpen())
        m_file->cancelWriting();
}

bool CacheFileWriter::isOpen() const
{
    return !m_failed && m_file->isOpen();
}

void CacheFileWriter::write(QStringView text)
{
    if (m_failed)
        return;
    const QByteArray utf8 = text.toUtf8();
    qsizetype from = 0;
    for (;;) {
        const qsizetype nl = utf8.indexOf('\n', from);
        if (nl < 0) {
            m_buffer.append(utf8.constData() + from, utf8.size() - from);
            break;
        }
        m_buffer.append(utf8.constData() + from, nl - from);
        m_buffer.append("\r\n", 2);
        from = nl + 1;
    }
    if (m_buffer.size() >= (1 << 20))
        flushBuffer();
}

bool CacheFileWriter::flushBuffer()
{
    if (m_failed)
        return false;
    if (!m_buffer.isEmpty()) {
        if (m_file->write(m_buffer) != m_buffer.size()) {
            m_failed = true;
            return false;
        }
        m_written += m_buffer.size();
        m_buffer.clear();
    }
    return true;
}

qint64 CacheFileWriter::size() const
{
    return m_written + m_buffer.size();
}

bool CacheFileWriter::commit()
{
    if (!flushBuffer()) {
        if (m_file->isOpen())
            m_file->cancelWriting();
        return false;
    }
    return m_file->commit();
}

} // namespace corvala
