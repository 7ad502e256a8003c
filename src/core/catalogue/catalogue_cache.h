#pragma once
// The catalogue cache files in the documents folder and the load sequence
// that rebuilds the FilmCatalogue from them.
//
//   hdfilm.dat     base catalogue: shipped with the program, only ever read
//   hdfilmnew.dat  the whole catalogue as the last refresh built it
//
// Both hold film lines, UTF-8, one film per line; the first line of a file
// decides between the 14- and the 15-column form. A film present in both
// files keeps its hdfilm.dat record (the catalogue keeps the first record of
// an id).

#include "core/catalogue/film_record.h"
#include "core/catalogue/filter_definitions.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

class QSaveFile;

namespace corvala {

class FilmCatalogue;

inline constexpr char16_t kBaseCatalogueFile[] = u"hdfilm.dat";
inline constexpr char16_t kUpdateCatalogueFile[] = u"hdfilmnew.dat";

// hdfilmnew.dat larger than this counts as a usable cache at start-up.
inline constexpr qint64 kUsableCatalogueCacheBytes = 307200;
// A freshly written hdfilmnew.dat smaller than this is discarded.
inline constexpr qint64 kMinWrittenCatalogueBytes = 102400;

// Cache files are read the way the shop's first clients read them: in pieces
// of at most this many bytes (after the CR LF -> LF of text mode). A longer
// line arrives as several pieces, each parsed as a line of its own, so such a
// line normally yields no film.
inline constexpr int kCacheLinePieceBytes = 4095;

// "<folder>/<name>", whether or not folder ends with a separator.
QString documentsFile(const QString &documentsFolder, const QString &name);

// The bytes of a whole cache file. Mapping avoids copying tens of megabytes;
// files that cannot be mapped (empty, special) are read in one go instead.
class CacheFileBytes {
public:
    bool open(const QString &path)
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        const qint64 size = m_file.size();
        if (size > 0) {
            if (uchar *p = m_file.map(0, size)) {
                m_view = QByteArrayView(reinterpret_cast<const char *>(p), size);
                return true;
            }
        }
        m_copy = m_file.readAll();
        m_view = m_copy;
        return true;
    }
    QByteArrayView bytes() const { return m_view; }

private:
    QFile m_file;
    QByteArray m_copy;
    QByteArrayView m_view;
};

// Calls onPiece(QByteArrayView) for every line piece of a text file's bytes,
// in order, with the line end (LF or CR LF) removed: a line of more than
// pieceBytes bytes (counting its LF, as a fixed read buffer would) arrives as
// several pieces. Used by every reader of the program's text files so that
// they cut lines identically.
template <typename OnPiece>
void forEachLinePiece(QByteArrayView bytes, qsizetype pieceBytes, OnPiece &&onPiece);
// The same with the cache files' piece size.
template <typename OnPiece>
void forEachCachePiece(QByteArrayView bytes, OnPiece &&onPiece)
{
    forEachLinePiece(bytes, kCacheLinePieceBytes, std::forward<OnPiece>(onPiece));
}

// Number of "|" in the first piece of the bytes (-1 when there is none: an
// empty file).
int firstLineSeparators(QByteArrayView bytes);

// Cuts bytes into at most `parts` consecutive ranges that each begin at the
// start of a line, so that cutting every range into pieces gives exactly the
// pieces of the whole. Small inputs give one range.
std::vector<QByteArrayView> splitAtLineStarts(QByteArrayView bytes, int parts);

// Runs fill(range, chunk) for every range of splitAtLineStarts on threads of
// their own (the first on the calling thread) and returns the chunks in file
// order. fill must touch nothing but its range and its chunk. Falls back to
// one range on this thread when threads cannot be started.
template <typename Chunk, typename Fill>
std::vector<Chunk> fillChunksInParallel(QByteArrayView bytes, Fill &&fill);

// The film line rules of parseFilmLine, applied to views of one decoded line
// so that a cache of a hundred thousand films does not pay for a list of
// field copies per line. Gives the record parseFilmLine gives, or none when
// it gives none; the cache tests and the film line fuzzer hold the two to it.
std::optional<FilmRecord> parseCacheLine(QStringView line, int columns);

enum class CatalogueFileStatus {
    Loaded,     // the file was read (it may have contributed no film)
    Deleted,    // the shop hides its film list: the file was deleted unread
    Unreadable, // the file could not be opened
};

struct CatalogueFileResult {
    CatalogueFileStatus status = CatalogueFileStatus::Unreadable;
    int columns = 0;      // 14 or 15; 0 when the first line matched neither form
    int filmsAdded = 0;   // records inserted (not counting ids already present)
    int linesSkipped = 0; // pieces that failed to parse
};

// One cache file into the catalogue. With clearFirst the catalogue and the
// completion titles are emptied first. With showFilmList false the file is
// deleted and nothing is read. Every parsed record is inserted (an id already
// present keeps its record) and its chineseName and then its englishName are
// appended to completionTitles, also for records that lost to an earlier one.
CatalogueFileResult readCatalogueFile(const QString &path, bool clearFirst, bool showFilmList, FilmCatalogue &catalogue,
                                      QStringList &completionTitles);

// Inputs of the load sequence: the main window's values it reads.
struct CatalogueLoadOptions {
    QString documentsFolder;
    QString settingsFile;     // hdconfig.ini: LAST_UP is deleted there on failure
    bool showFilmList = true; // the shop's SHOW_YPXX (true until the server says 0)
    bool offline = false;
    quint32 storedStarId = 0; // BASE_CFG/STAR_ID
    quint32 serverStarId = 0; // the handshake's STAR_ID (0 when not received)
};

// What the star step of the load decided.
enum class StarSource {
    AlreadyDecided, // not the first load of this run: nothing done
    CacheRead,      // hdstar.dat was read into the catalogue on this thread
    StartWorker,    // the caller starts the star refresh worker; if that is
                    // impossible it reads the cache itself (readStarCache)
};

struct CatalogueLoadResult {
    // false: a catalogue file could not be read. LAST_UP has been deleted;
    // the caller shows the failure's message, raises the exit flag and
    // closes the window. The remaining fields are then left at their
    // defaults.
    bool completed = false;
    QString failureCaption;
    QString failureText;
    // The keyword completion list: clear it, then add these in order (every
    // record read, chineseName then englishName).
    QStringList completionTitles;
    FilterComboContents filterCombo; // new contents of the filter combo
    StarSource starSource = StarSource::AlreadyDecided;
};

// The load sequence: hdfilm.dat (clearing the catalogue), hdfilmnew.dat, the
// filter combo from the stored definitions, and once per
// run (starStepDone false -> true) the decision where star texts come from.
CatalogueLoadResult loadCatalogue(const CatalogueLoadOptions &options, FilmCatalogue &catalogue, bool &starStepDone);

// Writes a cache file the way the cache readers expect (UTF-8 with BOM, CR LF
// line ends) without ever leaving a half-written file behind: the text goes
// to a temporary file in the same folder, and commit() renames it into place.
// Destroying the writer without commit() keeps the previous file untouched.
class CacheFileWriter {
public:
    explicit CacheFileWriter(const QString &path);
    ~CacheFileWriter();
    CacheFileWriter(const CacheFileWriter &) = delete;
    CacheFileWriter &operator=(const CacheFileWriter &) = delete;

    bool isOpen() const;
    // Appends text; every "\n" becomes CR LF. Lines are buffered and written
    // in large blocks.
    void write(QStringView text);
    // Number of bytes the file holds once committed (BOM included).
    qint64 size() const;
    // Flushes and renames into place; false if anything failed (the old file
    // then stays).
    bool commit();

private:
    bool flushBuffer();
    std::unique_ptr<QSaveFile> m_file;
    QByteArray m_buffer;
    qint64 m_written = 0;
    bool m_failed = false;
};

// ---------------------------------------------------------------------------

template <typename OnPiece>
void forEachLinePiece(QByteArrayView bytes, qsizetype pieceBytes, OnPiece &&onPiece)
{
    const qsizetype n = bytes.size();
    const char *data = bytes.data();
    qsizetype pos = 0;
    while (pos < n) {
        const void *nl = std::memchr(data + pos, '\n', size_t(n - pos));
        const qsizetype end = nl ? static_cast<const char *>(nl) - data : n;
        // Text mode drops the CR of a CR LF pair before counting bytes.
        qsizetype contentEnd = end;
        if (nl && contentEnd > pos && data[contentEnd - 1] == '\r')
            --contentEnd;
        // The line as text mode delivers it, with its LF when it has one.
        const qsizetype lineBytes = (contentEnd - pos) + (nl ? 1 : 0);
        if (lineBytes <= pieceBytes) {
            onPiece(QByteArrayView(data + pos, contentEnd - pos));
        } else {
            // Cut into pieces of pieceBytes; the LF travels with the
            // last piece and is not part of the content handed on.
            qsizetype p = pos;
            qsizetype remaining = lineBytes;
            while (remaining > 0) {
                const qsizetype take = std::min<qsizetype>(remaining, pieceBytes);
                const qsizetype contentTake = std::min<qsizetype>(take, contentEnd - p);
                onPiece(QByteArrayView(data + p, contentTake));
                p += contentTake;
                remaining -= take;
            }
        }
        pos = nl ? end + 1 : n;
    }
}

template <typename Chunk, typename Fill>
std::vector<Chunk> fillChunksInParallel(QByteArrayView bytes, Fill &&fill)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::vector<QByteArrayView> ranges = splitAtLineStarts(bytes, int(std::min(cores, 8u)));
    std::vector<Chunk> chunks(ranges.size());
    std::vector<std::thread> threads;
    std::size_t started = 1;
    try {
        for (; started < ranges.size(); ++started)
            threads.emplace_back([&, started] { fill(ranges[started], chunks[started]); });
    } catch (const std::system_error &) {
        // No more threads: the ranges not started are filled here below.
    }
    fill(ranges[0], chunks[0]);
    for (std::size_t i = started; i < ranges.size(); ++i)
        fill(ranges[i], chunks[i]);
    for (std::thread &t : threads)
        t.join();
    return chunks;
}

} // namespace corvala
