// The disk fill's choice over the synthetic catalogue: which rows a fill
// ticks and where each goes, for typical disks (two of 4000G, about 190
// films), for disks that take every film, and for many small disks that the
// fill has to place films across; and the walk that reads the candidates'
// sizes and watched flags out of the catalogue in the list's order.
//
//   bench_disk_fill --benchmark_counters_tabular=true

#include "catalogue_gen.h"

#include "core/common/text_rules.h"
#include "core/selection/capacity.h"
#include "core/selection/disk_fill.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>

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
        std::stable_sort(listOrder.begin(), listOrder.end(),
                         [&](int a, int b) { return catalogue.find(a)->updateDate > catalogue.find(b)->updateDate; });
        rows = gather();
    }

    std::vector<FillCandidate> gather() const
    {
        std::vector<FillCandidate> out;
        out.reserve(listOrder.size());
        for (std::size_t i = 0; i < listOrder.size(); ++i) {
            if (i + 8 < listOrder.size())
                catalogue.prefetch(listOrder[i + 8]);
            const FilmRecord *film = catalogue.find(listOrder[i]);
            out.push_back(FillCandidate{film->id, atofValue(film->sizeGb), film->watched != 0, film->selected != 0});
        }
        return out;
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

void fillWith(benchmark::State &st, int disks, double diskSizeGb)
{
    const Bench &b = benchFor(int(st.range(0)));
    DiskFillInput input;
    input.rows = b.rows;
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

void BM_FillTwo4000G(benchmark::State &st)
{
    fillWith(st, 2, 4000);
}

// The disks of the select-all benchmark: every film fits, so every row is
// taken and the total rounded at every one of them.
void BM_FillEverything(benchmark::State &st)
{
    fillWith(st, 99, 100000);
}

// Ninety-nine small disks: several thousand films, each placed on the first
// of many disks with room.
void BM_FillNinetyNine2000G(benchmark::State &st)
{
    fillWith(st, 99, 2000);
}

// What the window adds before the choice: every row's film looked up, its
// size text read as the tick rule reads it, its watched flag.
void BM_GatherCandidates(benchmark::State &st)
{
    const Bench &b = benchFor(int(st.range(0)));
    for (auto _ : st) {
        const std::vector<FillCandidate> rows = b.gather();
        benchmark::DoNotOptimize(rows.data());
    }
}

} // namespace

BENCHMARK(BM_FillTwo4000G)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillEverything)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillNinetyNine2000G)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatherCandidates)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
