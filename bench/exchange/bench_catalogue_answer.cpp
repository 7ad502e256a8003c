// A catalogue answer of 20 000 films (the whole catalogue asked for at a
// first start): how long the page takes to arrive on loopback, next to the
// same bytes sent by the same server as a plain file, and how long the
// client then needs to parse it and to apply it (catalogue, completion
// list, hdfilmnew.dat). Run by hand:
//   build/bench/exchange/bench_catalogue_answer --benchmark_min_time=2
#include "support/shopd_runner.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/film_line.h"
#include "core/catalogue/version_list.h"
#include "core/exchange/html_document.h"
#include "core/exchange/http_client.h"
#include "core/listviews/custom_auto_complete.h"
#include "core/workflows/catalogue_refresh.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace corvala;

namespace {

constexpr int kFilms = 20000;

struct Shop {
    std::unique_ptr<testing::ShopdRunner> runner;
    QByteArray form;   // the submitted form body
    QByteArray answer; // one answer page, for the parse and apply runs
    QByteArray contentType;
    QString url;
    QString staticUrl; // the same bytes as a file the server only reads and sends
    std::unique_ptr<QTemporaryDir> files = std::make_unique<QTemporaryDir>();
};

Shop &shop()
{
    static Shop s = [] {
        Shop out;
        testing::ShopdRunner::Options options;
        options.catalogue = kFilms;
        // The program download folder is the server's plain-file path: a file
        // there is read from disk and sent as it is.
        options.extraArguments = {QStringLiteral("--programs"), out.files->path()};
        out.runner = std::make_unique<testing::ShopdRunner>(options);
        QString error;
        if (!out.runner->start(&error)) {
            std::fprintf(stderr, "corvala-shopd did not start: %s\n", qPrintable(error));
            std::exit(1);
        }
        const auto list = out.runner->get(QStringLiteral("/tool/hdfilmver.txt"));
        const ServerVersionList versions = parseVersionList(list.body);
        out.form = "post_ypid=" + requestList(versions.ids).toLatin1().replace(",", "%2C");
        out.url = out.runner->baseUrl() + QStringLiteral("/tool/ypxx_query.php");
        HttpClient http;
        const HttpResult r = http.post(out.url, out.form, "application/x-www-form-urlencoded", 120000);
        if (!r.ok) {
            std::fprintf(stderr, "catalogue answer failed: %s\n", qPrintable(r.error));
            std::exit(1);
        }
        out.answer = r.body;
        out.contentType = r.contentType;
        QDir(out.files->path()).mkpath(QStringLiteral("tool"));
        QFile file(out.files->filePath(QStringLiteral("tool/Corvala")));
        if (!file.open(QIODevice::WriteOnly) || file.write(out.answer) != out.answer.size()) {
            std::fprintf(stderr, "cannot write the static copy of the answer\n");
            std::exit(1);
        }
        file.close();
        out.staticUrl = out.runner->baseUrl() + QStringLiteral("/tool/Corvala");
        return out;
    }();
    return s;
}

std::map<int, FilmRecord> parseAnswer(const Shop &s)
{
    auto doc = HtmlDocument::fromBytes(s.answer, s.contentType, QUrl(s.url));
    QStringList rows;
    doc->readTableRows(u"return_ypxx", true, rows);
    return parseCatalogueRows(rows);
}

void BM_Download(benchmark::State &state)
{
    Shop &s = shop();
    HttpClient http;
    for (auto _ : state) {
        const HttpResult r = http.post(s.url, s.form, "application/x-www-form-urlencoded", 120000);
        if (!r.ok)
            state.SkipWithError("answer failed");
        benchmark::DoNotOptimize(r.body.size());
    }
    state.counters["bytes"] = double(s.answer.size());
}

void BM_StaticFile(benchmark::State &state)
{
    Shop &s = shop();
    HttpClient http;
    for (auto _ : state) {
        const HttpResult r = http.get(s.staticUrl, 120000);
        if (!r.ok || r.body.size() != s.answer.size())
            state.SkipWithError("static file failed");
        benchmark::DoNotOptimize(r.body.size());
    }
    state.counters["bytes"] = double(s.answer.size());
}

// Both requests in turn, so that a change of load on a shared machine
// weighs on both alike; ratio is the answer's time over the file's.
void BM_AnswerOverStatic(benchmark::State &state)
{
    Shop &s = shop();
    HttpClient http;
    qint64 answerNs = 0, staticNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        const HttpResult a = http.post(s.url, s.form, "application/x-www-form-urlencoded", 120000);
        answerNs += clock.nsecsElapsed();
        clock.start();
        const HttpResult f = http.get(s.staticUrl, 120000);
        staticNs += clock.nsecsElapsed();
        if (!a.ok || !f.ok || a.body.size() != f.body.size())
            state.SkipWithError("answer and file differ");
    }
    const double n = double(state.iterations());
    state.counters["answer_ms"] = answerNs / n / 1e6;
    state.counters["file_ms"] = staticNs / n / 1e6;
    state.counters["ratio"] = staticNs > 0 ? double(answerNs) / double(staticNs) : 0.0;
}

void BM_Parse(benchmark::State &state)
{
    Shop &s = shop();
    std::size_t films = 0;
    for (auto _ : state)
        films = parseAnswer(s).size();
    state.counters["films"] = double(films);
}

void BM_Apply(benchmark::State &state)
{
    Shop &s = shop();
    const std::map<int, FilmRecord> films = parseAnswer(s);
    QTemporaryDir dir;
    for (auto _ : state) {
        FilmCatalogue catalogue;
        CCustomAutoComplete completion;
        for (const auto &[id, film] : films) {
            if (catalogue.insert(film)) {
                completion.AddString(film.chineseName());
                completion.AddString(film.englishName());
            }
        }
        CacheFileWriter writer(dir.filePath(QStringLiteral("hdfilmnew.dat")));
        for (const auto &[id, film] : catalogue)
            writer.write(formatFilmLine(film));
        if (!writer.commit())
            state.SkipWithError("cache file not written");
    }
    state.counters["films"] = double(films.size());
}

} // namespace

BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaticFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerOverStatic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Apply)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
