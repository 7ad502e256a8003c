// Film line parsing and writing over a catalogue-sized batch of lines: the
// cost of loading and rewriting the cache files, and of keyword search over
// the loaded titles.
#include "core/catalogue/film_line.h"
#include "core/common/charset.h"
#include "core/common/text_rules.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <vector>

using namespace corvala;

namespace {

// Each benchmark takes its input from one shared batch of this many generated lines and prepares
// it before the timed loop, so only the work inside the loop is measured. The same number goes to
// SetItemsProcessed, which makes the reported rates lines or films per second.
constexpr int kLines = 100000;

// Builds line i from i alone, so each run sees the same data. The modulos keep the dates well
// formed: 1 + i % 9 stays a single digit after the written 0, and i % 3 gives months 10 to 12. For
// i = 42 the line starts 100042, has Part 42 in its title, and holds the dates 2019-07-12 and
// 2026-10-07.
QString sampleLine(int i)
{
    return QStringLiteral("%1|剧情|The Long Road Home Part %2|漫长的归途%2|7.%3|%4|2019-0%5-12|%6.%7|"
                          "1080P MKV DTS-HD MA 5.1 国语 英语|中文字幕 英文字幕|2026-1%8-0%5|-|%9,%10,%11|%12|%13\r\n")
        .arg(100000 + i)
        .arg(i % 97)
        .arg(i % 10)
        .arg(i % 100)
        .arg(1 + i % 9)
        .arg(i % 60)
        .arg(10 + i % 90)
        .arg(i % 3)
        .arg(i + 1)
        .arg(i + 7)
        .arg(i + 11)
        .arg(i % 2)
        .arg(1 + i % 5);
}

const std::vector<QString> &sampleLines()
{
    // Built on the first call and kept until exit, because the library may call a benchmark
    // function several times while it settles the iteration count.
    static const std::vector<QString> lines = [] {
        std::vector<QString> v;
        v.reserve(kLines);
        for (int i = 0; i < kLines; ++i)
            v.push_back(sampleLine(i));
        return v;
    }();
    return lines;
}

const std::vector<QByteArray> &sampleUtf8Lines()
{
    // Encodes the same lines as the plain parsing benchmark uses, so the difference between the
    // two timings is the decoding.
    static const std::vector<QByteArray> lines = [] {
        std::vector<QByteArray> v;
        v.reserve(kLines);
        for (const QString &line : sampleLines())
            v.push_back(line.toUtf8());
        return v;
    }();
    return lines;
}

void BM_ParseFilmLines(benchmark::State &state)
{
    const auto &lines = sampleLines();
    for (auto _ : state) {
        int parsed = 0;
        for (const QString &line : lines)
            parsed += parseFilmLine(line, kFilmColumns).has_value();
        // Keeps the compiler from dropping the parsing as unused work.
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ParseFilmLines)->Unit(benchmark::kMillisecond);

// Cache files arrive as UTF-8 bytes, decoded line by line before parsing.
void BM_DecodeAndParseFilmLines(benchmark::State &state)
{
    const auto &lines = sampleUtf8Lines();
    for (auto _ : state) {
        int parsed = 0;
        for (const QByteArray &bytes : lines) {
            bool ok = false;
            const QString line = decodeBytes(bytes, "UTF-8", &ok);
            // A line that fails to decode is not parsed and adds nothing.
            parsed += ok && parseFilmLine(line, kFilmColumns).has_value();
        }
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DecodeAndParseFilmLines)->Unit(benchmark::kMillisecond);

void BM_FormatFilmLines(benchmark::State &state)
{
    std::vector<FilmRecord> films;
    films.reserve(kLines);
    for (const QString &line : sampleLines())
        films.push_back(*parseFilmLine(line, kFilmColumns));
    for (auto _ : state) {
        qsizetype total = 0;
        for (const FilmRecord &film : films)
            total += formatFilmLine(film).toUtf8().size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_FormatFilmLines)->Unit(benchmark::kMillisecond);

void BM_KeywordSearchTitles(benchmark::State &state)
{
    std::vector<FilmRecord> films;
    films.reserve(kLines);
    for (const QString &line : sampleLines())
        films.push_back(*parseFilmLine(line, kFilmColumns));
    // Lower case against the titles' capitals, so matching depends on case folding. The title has
    // Part 42 where i % 97 is 42, in 1031 of the 100000 lines; a film without a match goes through
    // all three searches.
    const QString keyword = QStringLiteral("road home part 42");
    for (auto _ : state) {
        int hits = 0;
        for (const FilmRecord &film : films)
            hits += containsNoCase(film.text(FilmField::ChineseName), keyword) ||
                    containsNoCase(film.text(FilmField::EnglishName), keyword) ||
                    containsNoCase(film.text(FilmField::Format), keyword);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_KeywordSearchTitles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
