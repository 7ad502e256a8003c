// Interactive operations of the film list over a synthetic catalogue:
// filters, keyword search, the sorted rebuild, select-all, the related films,
// and the memory the catalogue and the film list model hold.
//
//   bench_selection --benchmark_counters_tabular=true

#include "catalogue_gen.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/filter_definitions.h"
#include "core/catalogue/star_cache.h"
#include "core/common/pinyin_keyword.h"
#include "core/common/pinyin_table.h"
#include "core/common/text_rules.h"
#include "core/mainwindow/main_state.h"
#include "core/selection/disk_fill_command.h"
#include "core/selection/film_filter.h"
#include "core/selection/tick_rule.h"
#include "support/core_stack.h"
#include "support/fake_ui_port.h"
#include "support/state_access.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include <memory>

using namespace corvala;

namespace {

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Resident bytes of the process. The film list's cells come from an arena
// whose large slabs are mapped straight from the system, past malloc, so
// the heap figure alone misses them; the growth in resident memory while
// the list fills counts them.
std::size_t residentBytes()
{
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long pages = 0, resident = 0;
    const int read = std::fscanf(f, "%lu %lu", &pages, &resident);
    std::fclose(f);
    return read == 2 ? std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// One main window state per catalogue size, kept for the whole run.
struct Bench {
    QTemporaryDir docs;
    FakeUiPort ui;
    std::unique_ptr<MainState> state;
    std::unique_ptr<WorkerHost> host;
    std::unique_ptr<WorkflowContext> context;
    // Routes the lists' ticks and notifications, as in the window.
    std::unique_ptr<MainController> controller;
    std::size_t catalogueBytes = 0;
    std::size_t listBytes = 0;
    std::size_t listResidentBytes = 0;
    QString rareKeyword;
    QString rareInitials; // the same title's pinyin initials ("dmkj")
    QString rareSpelled;  // and its pinyin spelled out ("daomengkongjian")

    explicit Bench(int films)
    {
        MainConfig config;
        config.documentsFolder = docs.path();
        config.baseUrl = QStringLiteral("https://shop.example");
        testing::buildCore(config, ui, state, host, context, controller);
        state->initialise();
        state->showSidePages();
        bench::CatalogueGenOptions options;
        options.films = films;
        // The catalogue comes from the cache files, as at every start, so its
        // records are laid out in memory as the program's are.
        if (!bench::writeCatalogueFiles(docs.path(), options))
            qFatal("cannot write the cache files");
        const std::size_t before = heapInUse();
        QStringList titles;
        readCatalogueFile(QDir(docs.path()).filePath(QStringLiteral("hdfilmnew.dat")), true, true,
                          state->editCatalogue(), titles);
        readStarCache(QDir(docs.path()).filePath(QStringLiteral("hdstar.dat")), state->editCatalogue());
        titles.clear();
        catalogueBytes = heapInUse() - before;
        if (state->catalogue().size() != std::size_t(films))
            qFatal("the cache files did not load");
        MainState &s = *state;
        s.filterCombo().setItems(fixedFilterEntries());
        s.diskCountCombo().setCurrentIndex(98);
        s.diskSizeCombo().setItems({QStringLiteral("100000G")});
        s.diskSizeCombo().setCurrentIndex(0);
        s.recomputeCapacity();
        // A title from the middle of the catalogue: a search that finds little.
        auto it = s.catalogue().begin();
        std::advance(it, films / 2);
        rareKeyword = it->second.chineseName();
        // Its Han characters by their first reading, the way a customer types
        // the title in pinyin.
        for (QChar ch : std::as_const(rareKeyword)) {
            const PinyinTable::Readings r = PinyinTable::readingsOf(ch.unicode());
            if (r.isEmpty())
                continue;
            const std::string_view syllable = PinyinTable::syllable(*r.begin());
            rareInitials += QLatin1Char(syllable.front());
            rareSpelled += QLatin1String(syllable.data(), qsizetype(syllable.size()));
        }
        s.filterCombo().setCurrentIndex(kFilterAllFilms);
        const std::size_t beforeList = heapInUse();
        const std::size_t residentBefore = residentBytes();
        applyFilter(s);
        listBytes = heapInUse() - beforeList;
        listResidentBytes = residentBytes() - residentBefore;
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

void BM_ApplyFilterAllFilms(benchmark::State &st)
{
    Bench &b = benchFor(int(st.range(0)));
    MainState &s = *b.state;
    s.filterCombo().setCurrentIndex(kFilterAllFilms);
    for (auto _ : st)
        applyFilter(s);
    st.counters["rows"] = s.filmList().GetItemCount();
}

void searchWith(benchmark::State &st, const QString &keyword)
{
    Bench &b = benchFor(int(st.range(0)));
    MainState &s = *b.state;
    b.ui.onSaveDialogData = [&](DialogData &d) { d.keyword = keyword; };
    for (auto _ : st)
        searchKeyword(s);
    b.ui.onSaveDialogData = nullptr;
    st.counters["rows"] = s.filmList().GetItemCount();
}

void BM_SearchMatchingLittle(benchmark::State &st)
{
    searchWith(st, benchFor(int(st.range(0))).rareKeyword);
}

void BM_SearchMatchingMuch(benchmark::State &st)
{
    searchWith(st, QStringLiteral("1080p"));
}

// The same title searched by its pinyin: the five texts find nothing, so
// every film's Chinese title is also spelled against the keyword.
void BM_SearchPinyinInitials(benchmark::State &st)
{
    searchWith(st, benchFor(int(st.range(0))).rareInitials);
}

void BM_SearchPinyinSpelled(benchmark::State &st)
{
    searchWith(st, benchFor(int(st.range(0))).rareSpelled);
}

// Visits every film's Chinese title, fetching records and titles a few films
// ahead as the search's own walk does, so that the figures show the tests'
// work and not the waits for memory.
template <typename Visit>
void forEachTitle(const std::vector<FilmRecord *> &films, Visit &&visit)
{
    const std::size_t n = films.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 8 < n)
            films[i + 8]->prefetchHead();
        if (i + 4 < n)
            __builtin_prefetch(films[i + 4]->text(FilmField::ChineseName).data());
        visit(films[i]->text(FilmField::ChineseName));
    }
}

// The Chinese-title test alone, over every film, with the initials keyword:
// the text test every keyword gets, and the pinyin rule a keyword of letters
// gets besides. Both read every title's characters, so the difference is
// what the pinyin rule's own work costs.
void BM_PlainTitleTestOnly(benchmark::State &st)
{
    Bench &b = benchFor(int(st.range(0)));
    const std::vector<FilmRecord *> &films = b.state->editCatalogue().inIdOrder();
    int found = 0;
    for (auto _ : st) {
        found = 0;
        forEachTitle(films, [&](QStringView title) { found += containsNoCase(title, b.rareInitials) ? 1 : 0; });
        benchmark::DoNotOptimize(found);
    }
    st.counters["found"] = found;
}

void BM_PinyinTitleTestOnly(benchmark::State &st)
{
    Bench &b = benchFor(int(st.range(0)));
    const std::vector<FilmRecord *> &films = b.state->editCatalogue().inIdOrder();
    const PinyinKeyword pinyin(b.rareInitials);
    int found = 0;
    for (auto _ : st) {
        found = 0;
        forEachTitle(films, [&](QStringView title) { found += pinyin.spellsRunOf(title) ? 1 : 0; });
        benchmark::DoNotOptimize(found);
    }
    st.counters["found"] = found;
}

void BM_RebuildFilmListSorted(benchmark::State &st)
{
    Bench &b = benchFor(int(st.range(0)));
    MainState &s = *b.state;
    for (auto &[id, film] : s.editCatalogue())
        film.visible = 1;
    for (auto _ : st)
        rebuildFilmList(s, true);
    st.counters["rows"] = s.filmList().GetItemCount();
}

void BM_SelectAllRows(benchmark::State &st)
{
    Bench &b = benchFor(int(st.range(0)));
    MainState &s = *b.state;
    s.filterCombo().setCurrentIndex(kFilterKeywordSearch); // every row highlighted
    applyFilter(s);
    for (auto _ : st) {
        testing::arrange(s).selectionView.checkButtonChecks = true;
        selectAllOrNone(s);
        st.PauseTiming();
        testing::arrange(s).selectionView.checkButtonChecks = false;
        selectAllOrNone(s);
        st.ResumeTiming();
    }
    st.counters["rows"] = s.filmList().GetItemCount();
    b.ui.takeMessages();
}

// The fill button from the click to the updated state (the rows ticked
// through the tick rule, total, gauge, order ids), over the rows select-all
// ticks above, in the same run. Arg 1: the disks of the select-all benchmark,
// where every film fits and every row is ticked; arg 2:
// two 4000G disks, a customer's usual fill of about 180 films.
void BM_FillDisks(benchmark::State &st)
{
    Bench &b = benchFor(int(st.range(0)));
    MainState &s = *b.state;
    const bool everyFilm = st.range(1) == 1;
    s.filterCombo().setCurrentIndex(kFilterKeywordSearch); // the rows select-all ticks
    applyFilter(s);
    if (!everyFilm) {
        s.diskCountCombo().setCurrentIndex(1);
        s.diskSizeCombo().setItems({QStringLiteral("4000G")});
        s.diskSizeCombo().setCurrentIndex(0);
        s.recomputeCapacity();
    }
    std::size_t ticked = 0;
    for (auto _ : st) {
        b.controller->onCommand(ctl::FillButton);
        st.PauseTiming();
        ticked = s.draft().selected.size();
        b.controller->onCommand(ctl::FillButton); // the undo
        if (!s.draft().selected.empty())
            qFatal("the undo left films ticked");
        st.ResumeTiming();
    }
    st.counters["rows"] = s.filmList().GetItemCount();
    st.counters["ticked"] = double(ticked);
    if (!everyFilm) {
        s.diskCountCombo().setCurrentIndex(98);
        s.diskSizeCombo().setItems({QStringLiteral("100000G")});
        s.diskSizeCombo().setCurrentIndex(0);
        s.recomputeCapacity();
    }
    b.ui.takeMessages();
}

// The disk plan of 2 000 ticked films on 99 disks and its text for the
// clipboard: what the plan window recomputes after a tick.
void BM_DiskPlan(benchmark::State &st)
{
    Bench &b = benchFor(int(st.range(0)));
    MainState &s = *b.state;
    s.filterCombo().setCurrentIndex(kFilterAllFilms);
    applyFilter(s);
    std::vector<int> rows;
    for (int row = 0; row < 2000; ++row)
        rows.push_back(row * (s.filmList().GetItemCount() / 2000));
    setTicksQuietly(s, rows, true);
    std::size_t lines = 0;
    for (auto _ : st) {
        const DiskPlan plan = currentDiskPlan(s);
        const QString text = diskPlanText(plan, s.catalogue());
        lines = std::size_t(text.count(u'\n'));
        benchmark::DoNotOptimize(lines);
    }
    st.counters["lines"] = double(lines);
    setTicksQuietly(s, rows, false);
}

void BM_RelatedFilms(benchmark::State &st)
{
    Bench &b = benchFor(int(st.range(0)));
    MainState &s = *b.state;
    testing::arrange(s).data.showRelated = 1;
    s.filterCombo().setCurrentIndex(kFilterAllFilms);
    applyFilter(s);
    ListNotifyInfo info;
    info.controlId = ctl::FilmList;
    info.code = LN_SELCHANGED;
    info.column = 0;
    int row = 0;
    for (auto _ : st) {
        info.row = row;
        b.controller->onListNotify(info);
        row = (row + 97) % s.filmList().GetItemCount();
    }
    st.counters["related_rows"] = s.relatedList().GetItemCount();
}

void BM_Memory(benchmark::State &st)
{
    Bench &b = benchFor(int(st.range(0)));
    for (auto _ : st)
        benchmark::DoNotOptimize(b.catalogueBytes);
    st.counters["catalogue_MB"] = double(b.catalogueBytes) / (1024.0 * 1024.0);
    st.counters["film_list_MB"] = double(b.listBytes) / (1024.0 * 1024.0);
    st.counters["film_list_resident_MB"] = double(b.listResidentBytes) / (1024.0 * 1024.0);
    // Pinyin search keeps nothing per film; its table is constant data.
    st.counters["pinyin_table_KB"] = double(PinyinTable::dataSize()) / 1024.0;
}

} // namespace

BENCHMARK(BM_Memory)->Arg(20000)->Arg(100000)->Iterations(1);
BENCHMARK(BM_ApplyFilterAllFilms)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMatchingLittle)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPinyinInitials)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPinyinSpelled)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTitleTestOnly)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinyinTitleTestOnly)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMatchingMuch)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildFilmListSorted)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllRows)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillDisks)
    ->Args({20000, 1})
    ->Args({100000, 1})
    ->Args({20000, 2})
    ->Args({100000, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiskPlan)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelatedFilms)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
