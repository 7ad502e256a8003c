// A customer's first online start against a shop of 20 000 films, headless:
// from the window's start to the moment the film list is shown (the version
// handshake, shop details, version and filter lists, the catalogue request
// and its answer, parsing, hdfilmnew.dat written, the personal record and
// the first filter applied). The time is the whole wait a customer sees;
// the CPU time is the client's own share of it (the server runs in its own
// process). Run by hand:
//   build/bench/exchange/bench_first_start --benchmark_min_time=2
#include "support/workflow_fixture.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/mainwindow/window_parts.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>

using namespace corvala;

namespace {

constexpr int kFilms = 20000;

testing::ShopdRunner &shop()
{
    static std::unique_ptr<testing::ShopdRunner> runner = [] {
        testing::ShopdRunner::Options options;
        options.catalogue = kFilms;
        auto r = std::make_unique<testing::ShopdRunner>(options);
        QString error;
        if (!r->start(&error)) {
            std::fprintf(stderr, "corvala-shopd did not start: %s\n", qPrintable(error));
            std::exit(1);
        }
        return r;
    }();
    return *runner;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double wallSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_FirstStart(benchmark::State &state)
{
    const QString baseUrl = shop().baseUrl();
    double wallSum = 0, cpuSum = 0;
    int rows = 0;
    qint64 cacheBytes = 0;
    for (auto _ : state) {
        testing::OnlineStart start(baseUrl);
        // The empty base catalogue an installation carries; the shop sends the rest.
        start.seed({{QStringLiteral("hdfilm.dat"), QByteArray()}});
        // Generous time-outs: a loaded machine must not turn the start offline.
        start.ctx->timeouts.pageMs = 60000;
        start.ctx->timeouts.formAnswerMs = 120000;
        start.ctx->timeouts.downloadMs = 120000;
        double shownWall = 0, shownCpu = 0;
        QObject::connect(&start.state->controls(), &ControlStore::timerChanged, [&](int id, bool running) {
            if (id != TIMER_PROGRESS || running || shownWall > 0)
                return;
            shownWall = wallSeconds();
            shownCpu = threadCpuSeconds();
            rows = start.state->filmList().GetItemCount();
            cacheBytes = QFileInfo(start.docFile(QString::fromUtf16(kUpdateCatalogueFile))).size();
        });
        const double wall0 = wallSeconds(), cpu0 = threadCpuSeconds();
        start.start();
        if (shownWall == 0 || rows == 0) {
            state.SkipWithError("the start never showed the film list");
            break;
        }
        state.SetIterationTime(shownWall - wall0);
        wallSum += shownWall - wall0;
        cpuSum += shownCpu - cpu0;
    }
    const double n = double(state.iterations());
    state.counters["rows"] = rows;
    state.counters["cache_bytes"] = double(cacheBytes);
    state.counters["client_cpu_ms"] = n > 0 ? cpuSum / n * 1e3 : 0;
    state.counters["client_share"] = wallSum > 0 ? cpuSum / wallSum : 0;
}

} // namespace

BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
