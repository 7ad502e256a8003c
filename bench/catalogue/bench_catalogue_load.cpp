// Loading the catalogue caches (hdfilm.dat, hdfilmnew.dat, hdstar.dat) of a
// synthetic catalogue, next to `wc -l` over the same files: the load should
// stay within ten times what merely counting the lines costs.
#include "catalogue_gen.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/filter_definitions.h"
#include "core/catalogue/star_cache.h"
#include "core/shell/ini_file.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>

using namespace corvala;

namespace {

// One folder of cache files per catalogue size, generated once per run.
const QString &folderFor(int films)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto &slot = folders[films];
    if (!slot) {
        slot = std::make_unique<QTemporaryDir>();
        bench::CatalogueGenOptions options;
        options.films = films;
        if (!bench::writeCatalogueFiles(slot->path(), options))
            qFatal("cannot write the cache files");
        // Stored server filters, as a refreshed settings file holds them.
        const std::vector<int> ids = bench::generatedIds(options);
        const QString settings = QDir(slot->path()).filePath(QStringLiteral("hdconfig.ini"));
        const QStringList &names = fixedFilterEntries();
        IniFile::writeString(settings, QStringLiteral("FILTER_SET"), QStringLiteral("COUNT"),
                             QString::number(names.size() - kFirstServerFilter));
        for (int n = kFirstServerFilter; n < names.size(); ++n) {
            QStringList list;
            for (std::size_t i = std::size_t(n); i < ids.size(); i += ids.size() / 300 + 1)
                list << QString::number(ids[i]);
            IniFile::writeString(settings, QStringLiteral("FILTER_SET"), filterKey(n - kFirstServerFilter + 1),
                                 names[n] + u'|' + list.join(u','));
        }
    }
    static QString path;
    path = slot->path();
    return path;
}

qint64 fileBytes(const QString &folder)
{
    const QDir dir(folder);
    return QFileInfo(dir.filePath(QStringLiteral("hdfilmnew.dat"))).size() +
           QFileInfo(dir.filePath(QStringLiteral("hdstar.dat"))).size();
}

// Freeing a catalogue leaves a million small free chunks that the allocator
// only merges at its next large request; do that while the clock is stopped
// so that a timed first load does not pay for the previous iteration.
void releaseFreedMemory()
{
    malloc_trim(0);
}

// Drops a folder's cache files from the page cache, so that the next read
// comes from the disk, as at the first start after the machine booted.
void evictFromPageCache(const QString &folder)
{
    const QDir dir(folder);
    for (const char *name : {"hdfilm.dat", "hdfilmnew.dat", "hdstar.dat", "hdconfig.ini"}) {
        const int fd = ::open(dir.filePath(QString::fromLatin1(name)).toLocal8Bit().constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

CatalogueLoadOptions loadOptions(const QString &folder)
{
    CatalogueLoadOptions o;
    o.documentsFolder = folder;
    o.settingsFile = QDir(folder).filePath(QStringLiteral("hdconfig.ini"));
    o.offline = true; // the star texts come from hdstar.dat, as offline
    return o;
}

// The whole load sequence of a start: both catalogue files, the stored
// filters and the star cache, into an empty catalogue. Freeing the catalogue
// afterwards is not timed. cold:1 reads the files from the disk (they are
// dropped from the page cache before every load), as the first start after
// the machine booted does.
void BM_LoadCatalogue(benchmark::State &state)
{
    const QString folder = folderFor(int(state.range(0)));
    const bool cold = state.range(1) != 0;
    if (cold)
        evictFromPageCache(folder);
    for (auto _ : state) {
        auto catalogue = std::make_unique<FilmCatalogue>();
        bool starStepDone = false;
        CatalogueLoadResult r = loadCatalogue(loadOptions(folder), *catalogue, starStepDone);
        if (!r.completed || catalogue->size() != std::size_t(state.range(0)))
            state.SkipWithError("load failed");
        state.PauseTiming();
        catalogue.reset();
        r = {};
        releaseFreedMemory();
        if (cold)
            evictFromPageCache(folder);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fileBytes(folder));
}
BENCHMARK(BM_LoadCatalogue)
    ->ArgsProduct({{20000, 100000}, {0, 1}})
    ->ArgNames({"films", "cold"})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A reload in the same run (after a refresh): the catalogue is emptied
// first, which frees every record, and the star cache is not read again.
void BM_ReloadCatalogue(benchmark::State &state)
{
    const QString folder = folderFor(int(state.range(0)));
    FilmCatalogue catalogue;
    bool starStepDone = false;
    loadCatalogue(loadOptions(folder), catalogue, starStepDone);
    for (auto _ : state) {
        CatalogueLoadResult r = loadCatalogue(loadOptions(folder), catalogue, starStepDone);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() *
                            QFileInfo(QDir(folder).filePath(QStringLiteral("hdfilmnew.dat"))).size());
}
BENCHMARK(BM_ReloadCatalogue)
    ->Arg(20000)
    ->Arg(100000)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ReadFilmFile(benchmark::State &state)
{
    const QString file = QDir(folderFor(int(state.range(0)))).filePath(QStringLiteral("hdfilmnew.dat"));
    QStringList titles;
    for (auto _ : state) {
        auto catalogue = std::make_unique<FilmCatalogue>();
        const CatalogueFileResult r = readCatalogueFile(file, true, true, *catalogue, titles);
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        catalogue.reset();
        titles.clear();
        releaseFreedMemory();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(file).size());
}
BENCHMARK(BM_ReadFilmFile)
    ->Arg(20000)
    ->Arg(100000)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ReadStarCache(benchmark::State &state)
{
    const QString folder = folderFor(int(state.range(0)));
    FilmCatalogue catalogue;
    QStringList titles;
    readCatalogueFile(QDir(folder).filePath(QStringLiteral("hdfilmnew.dat")), true, true, catalogue, titles);
    const QString file = QDir(folder).filePath(QStringLiteral("hdstar.dat"));
    for (auto _ : state) {
        const StarCacheReadResult r = readStarCache(file, catalogue);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(file).size());
}
BENCHMARK(BM_ReadStarCache)
    ->Arg(20000)
    ->Arg(100000)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

double s_childMsBefore = 0; // children's processor time already reported

// The yardstick: `wc -l hdfilmnew.dat hdstar.dat`, process start included.
// cold:1 reads the files from the disk, as the load's cold:1 does.
void BM_WcLines(benchmark::State &state)
{
    const QDir dir(folderFor(int(state.range(0))));
    const bool cold = state.range(1) != 0;
    const QByteArray a = dir.filePath(QStringLiteral("hdfilmnew.dat")).toLocal8Bit();
    const QByteArray b = dir.filePath(QStringLiteral("hdstar.dat")).toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            evictFromPageCache(dir.path());
            state.ResumeTiming();
        }
        char *argv[] = {const_cast<char *>("wc"), const_cast<char *>("-l"), const_cast<char *>(a.constData()),
                        const_cast<char *>(b.constData()), nullptr};
        pid_t pid = 0;
        int status = 0;
        if (posix_spawnp(&pid, "wc", &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("wc failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetBytesProcessed(state.iterations() * fileBytes(dir.path()));
    // The work is done in the child: report its processor time too.
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const double childMs = (children.ru_utime.tv_sec + children.ru_stime.tv_sec) * 1e3 +
                           (children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e3;
    state.counters["wc_cpu_ms"] = benchmark::Counter((childMs - s_childMsBefore) / double(state.iterations()));
    s_childMsBefore = childMs;
}
BENCHMARK(BM_WcLines)
    ->ArgsProduct({{20000, 100000}, {0, 1}})
    ->ArgNames({"films", "cold"})
    ->Unit(benchmark::kMillisecond);

// Heap held by the loaded catalogue (star texts included), reported as the
// counter heap_MB; the time of this entry is the load plus freeing it.
void BM_CatalogueHeap(benchmark::State &state)
{
    const QString folder = folderFor(int(state.range(0)));
    double megabytes = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        {
            FilmCatalogue catalogue;
            bool starStepDone = false;
            CatalogueLoadResult r = loadCatalogue(loadOptions(folder), catalogue, starStepDone);
            r.completionTitles.clear();
            megabytes = double(mallinfo2().uordblks - before) / (1024.0 * 1024.0);
        }
    }
    state.counters["heap_MB"] = megabytes;
}
BENCHMARK(BM_CatalogueHeap)->Arg(20000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
