// A cache file's line read, written and read again: the written line is one
// line of the file's bytes and reads back to the same record. The cache
// loader's own line reader must build the same record as the film line
// reader for every line, and a line it wrote must read back unchanged
// through it too (the refresh writes, the next start loads, the next
// refresh writes again).
#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/film_line.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QString &line)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(line));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    corvala::forEachCachePiece(bytes, [](QByteArrayView piece) {
        const QString line = QString::fromUtf8(piece);
        for (int columns : {corvala::kFilmColumnsOld, corvala::kFilmColumns}) {
            const auto film = corvala::parseFilmLine(line, columns);
            const auto cached = corvala::parseCacheLine(line, columns);
            if (film.has_value() != cached.has_value() || (film && !(*film == *cached)))
                fail("the cache reader and the film line reader disagree", line);
            if (!film)
                continue;
            const QString written = corvala::formatFilmLine(*film);
            // Through the file's bytes: exactly one line comes back.
            int pieces = 0;
            QByteArray back;
            corvala::forEachCachePiece(written.toUtf8(), [&](QByteArrayView p) {
                ++pieces;
                back = p.toByteArray();
            });
            if (pieces != 1)
                fail("written film line is not one line", written);
            const auto again = corvala::parseFilmLine(QString::fromUtf8(back), corvala::kFilmColumns);
            if (!again)
                fail("written film line does not read back", written);
            const auto loaded = corvala::parseCacheLine(QString::fromUtf8(back), corvala::kFilmColumns);
            if (!loaded || !(*loaded == *again))
                fail("written film line loads differently from the cache", written);
            // A size the reader padded is not padded again. Only a size that
            // is no number at all ("g" becomes "0g", then "00g") takes one
            // more save to settle.
            const QString second = corvala::formatFilmLine(*again);
            const QString size = again->sizeGb();
            QString digits = film->sizeGb();
            while (digits.startsWith(u'0'))
                digits.remove(0, 1);
            const bool numeric = digits.isEmpty() || digits[0].isDigit();
            if (second != written && numeric)
                fail("film line changes on a second round trip", written);
            const auto third = corvala::parseFilmLine(second, corvala::kFilmColumns);
            if (!third || corvala::formatFilmLine(*third) != second)
                fail("film line never settles", second + QStringLiteral(" size ") + size);
        }
    });
    return 0;
}
