// The disk fill's choice over the synthetic catalogue: which rows a fill
// ticks and where each goes, for typical disks (two of 4000G, about 190
// films), for disks that take every film, and for many small disks that the
// fill has to place films across; over rows read beforehand (the choice
// alone) and over rows read from the catalogue as the fill reaches them
// (what the window's click adds before the ticks).
//
//   bench_disk_fill --benchmark_counters_tabular=true

#include "catalogue_gen.h"

#include "core/common/text_rules.h"
#include "core/member/capacity.h"
#include "core/selection/disk_fill.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <vector>

using namespace corvala;

namespace {

// One catalogue per size and its rows in the order the film list opens with
// (newest update first), every tenth film watched, nothing ticked.
struct Bench {
    FilmCatalogue catalogue;
    std::vector<int> listOrder;
    std::vector<FillCandidate> rows;

    explicit Bench(int films)
    {
        bench::CatalogueGenOptions options;
        options.films = films;
        catalogue = bench::generateCatalogue(options);
        int n = 0;
        for (auto &[id, film] : catalogue) {
            film.watched = ++n % 10 == 0 ? 1 : 0;
            listOrder.push_back(id);
        }
        std::stable_sort(listOrder.begin(), listOrder.end(), [&](int a, int b) {
            return catalogue.find(a)->text(FilmField::UpdateDate) > catalogue.find(b)->text(FilmField::UpdateDate);
        });
        for (std::size_t i = 0; i < listOrder.size(); ++i)
            rows.push_back(read(i));
    }

    // One row as the window would read it: the film looked up, its size text
    // read as the tick rule reads it, its watched and ticked flags. The
    // records of the rows a little further down are asked for in stages
    // (index entry, record, size text), as the tick rule's walk does.
    FillCandidate read(std::size_t i) const
    {
        const std::size_t n = listOrder.size();
        if (i + 16 < n)
            catalogue.prefetch(listOrder[i + 16]);
        if (i + 8 < n)
            if (const FilmRecord *ahead = catalogue.find(listOrder[i + 8]))
                ahead->prefetchHead();
        if (i + 4 < n)
            if (const FilmRecord *ahead = catalogue.find(listOrder[i + 4]))
                __builtin_prefetch(ahead->text(FilmField::SizeGb).data());
        const FilmRecord *film = catalogue.find(listOrder[i]);
        return FillCandidate{film->id, atofValue(film->text(FilmField::SizeGb)), film->watched != 0,
                             film->selected != 0};
    }
};

Bench &benchFor(int films)
{
    static std::map<int, std::unique_ptr<Bench>> benches;
    auto &b = benches[films];
    if (!b)
        b = std::make_unique<Bench>(films);
    return *b;
}

enum class Rows {
    Prepared,     // the choice alone, over rows read beforehand
    FromCatalogue // each row read from the catalogue as the fill reaches it
};

void fillWith(benchmark::State &st, int disks, double diskSizeGb, Rows from)
{
    const Bench &b = benchFor(int(st.range(0)));
    DiskFillInput input;
    if (from == Rows::Prepared) {
        input.setRows(b.rows);
    } else {
        input.rowCount = b.listOrder.size();
        input.rowAt = [&b](std::size_t i) { return b.read(i); };
    }
    input.diskCount = disks;
    input.capacityGb = capacity::readBackGb(capacity::formatCapacity(capacity::usableCapacity(disks, diskSizeGb)));
    std::size_t picks = 0;
    double left = 0;
    for (auto _ : st) {
        const DiskFillResult result = chooseDiskFill(input);
        picks = result.picks.size();
        left = result.spaceLeftGb;
        benchmark::DoNotOptimize(result.picks.data());
    }
    st.counters["rows"] = double(b.rows.size());
    st.counters["picks"] = double(picks);
    st.counters["left_GB"] = left;
}

// Two disks of 4000G: about 190 films, and the walk stops a few hundred rows
// down, once less than 0.5 % is left.
void BM_FillTwo4000G(benchmark::State &st)
{
    fillWith(st, 2, 4000, Rows::Prepared);
}

void BM_FillTwo4000GReading(benchmark::State &st)
{
    fillWith(st, 2, 4000, Rows::FromCatalogue);
}

// The disks of the select-all benchmark: every unwatched film fits, so
// every row is read and nine in ten are taken, the total rounded at each.
void BM_FillEverything(benchmark::State &st)
{
    fillWith(st, 99, 100000, Rows::Prepared);
}

void BM_FillEverythingReading(benchmark::State &st)
{
    fillWith(st, 99, 100000, Rows::FromCatalogue);
}

// Ninety-nine small disks: several thousand films, each placed on the first
// of many disks with room, and every row read.
void BM_FillNinetyNine2000G(benchmark::State &st)
{
    fillWith(st, 99, 2000, Rows::Prepared);
}

// Reading every row alone, without the choice.
void BM_ReadEveryRow(benchmark::State &st)
{
    const Bench &b = benchFor(int(st.range(0)));
    for (auto _ : st) {
        double sum = 0;
        for (std::size_t i = 0; i < b.listOrder.size(); ++i)
            sum += b.read(i).sizeGb;
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

// The running total's rounding alone, 100 000 steps of a running total:
// capacity::totalReadBack (on integers) against the way it was done before,
// writing the two decimals with to_chars and reading them with from_chars.
double readBackThroughDigits(double gb)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, gb, std::chars_format::fixed, 2);
    double value = 0.0;
    std::from_chars(buffer, result.ptr, value);
    return value;
}

template <double (*Round)(double)>
void runningTotal(benchmark::State &st)
{
    std::vector<double> sizes;
    for (int i = 0; i < 100000; ++i)
        sizes.push_back(double((i * 7919) % 9000 + 100) / 100.0);
    for (auto _ : st) {
        double total = 0;
        for (double size : sizes)
            total = Round(total + size);
        benchmark::DoNotOptimize(total);
    }
}

void BM_RoundTotalOnIntegers(benchmark::State &st)
{
    runningTotal<capacity::totalReadBack>(st);
}

void BM_RoundTotalThroughDigits(benchmark::State &st)
{
    runningTotal<readBackThroughDigits>(st);
}

BENCHMARK(BM_RoundTotalOnIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTotalThroughDigits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillTwo4000G)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillTwo4000GReading)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillEverything)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillEverythingReading)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillNinetyNine2000G)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEveryRow)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
