/*
 * Brings the films' star texts up to date and rewrites their cache file. runStarWorker calls
 * refreshStars, which downloads the version list, loads the existing cache, compares versions and
 * has fetchStars request the outdated films. Kept and fetched records go through one
 * CacheFileWriter, and the new star version is stored only after its commit. The state is reached
 * through onUi, and a false return from it stops the work.
 */
#include "core/workflows/star_refresh.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/star_cache.h"
#include "core/catalogue/version_compare.h"
#include "core/common/text_rules.h"
#include "core/exchange/page_exchange.h"
#include "core/mainwindow/main_state.h"
#include "core/shell/settings_file.h"
#include "core/workflows/version_download.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <thread>

namespace corvala {

namespace {

// Reads hdstar.dat off the interface thread into a scratch catalogue of the
// given ids, then hands the texts over in one step.
bool readStarCacheFor(WorkflowContext &ctx, const QString &path)
{
    std::set<int> ids;
    if (!ctx.onUi([&] { ids = ctx.state.catalogue().ids(); }))
        return false;
    FilmCatalogue scratch;
    for (int id : ids) {
        FilmRecord film;
        film.id = id;
        scratch.insert(std::move(film));
    }
    // A cache that cannot be opened is no failure: the stars stay as they are. False is reserved
    // for an interface step that did not run, which the callers report as Cancelled.
    if (!readStarCache(path, scratch).opened)
        return true;
    std::map<int, StarRecord> stars;
    for (const auto &[id, film] : scratch)
        stars.emplace(id, film.star);
    return ctx.onUi([&] { ctx.state.setStars(stars, true); });
}

} // namespace

bool fetchStars(WorkflowContext &ctx, PageExchange &exchange, const QString &requestList,
                std::map<int, StarRecord> &result)
{
    exchange.LoadPage(kStageGetStar, ctx.paths.starRequestPage());
    if (!exchange.WaitForStage(kStageGetStar, ctx.timeouts.pageMs))
        return false;
    exchange.FillInput(u"post_ypid", requestList);
    const auto form = exchange.FindForm(u"get_star_form");
    if (!form)
        return false;
    if (!exchange.SubmitForm(kStageReturnStar, *form))
        return false;
    if (!exchange.WaitForStage(kStageReturnStar, ctx.timeouts.formAnswerMs))
        return false;
    QStringList rows;
    exchange.ReadTableRows(u"return_star", true, rows);
    result = parseStarRows(rows);
    return ctx.onUi([&] { ctx.state.setStars(result); });
}

StarRefreshOutcome refreshStars(WorkflowContext &ctx)
{
    using Outcome = StarRefreshOutcome;
    MainState &s = ctx.state;
    const QString path = ctx.documentsFile(QString::fromUtf16(kStarCacheFile));

    ServerVersionList server;
    if (!downloadVersionList(ctx, server)) {
        // A cancelled download ends the refresh at once; after any other failure the cached stars
        // are still loaded, so the films have their texts without the server.
        if (ctx.host.isCancelled() || !readStarCacheFor(ctx, path))
            return Outcome::Cancelled;
        return Outcome::VersionListFailed;
    }
    if (QFileInfo::exists(path) && !readStarCacheFor(ctx, path))
        return Outcome::Cancelled;

    std::set<int> toFetch;
    std::map<int, StarRecord> kept;
    int serverStarId = 0;
    if (!ctx.onUi([&] {
            std::vector<std::pair<int, int>> local;
            local.reserve(s.catalogue().size());
            for (const auto &[id, film] : s.catalogue())
                local.emplace_back(id, film.star.starVersion);
            VersionComparison compared = compareVersions(local, server.versions);
            // The stale marks have to be set before the loop below, which keeps only stars whose
            // version is above 0. Comparing, marking and collecting share one interface step, so
            // they all see the same catalogue.
            s.markStarsStale(compared.stale);
            for (const auto &[id, film] : s.catalogue())
                if (film.star.starVersion > 0)
                    kept.emplace(id, film.star);
            toFetch = std::move(compared.toFetch);
            serverStarId = s.versions().server.starId;
        }))
        return Outcome::Cancelled;

    CacheFileWriter writer(path);
    if (!writer.isOpen())
        return Outcome::NotWritable;
    for (const auto &[id, star] : kept)
        writer.write(formatStarLine(id, star));

    bool fetched = false;
    if (!toFetch.empty()) {
        auto exchange = ctx.newPageExchange();
        std::map<int, StarRecord> result;
        // Leaving here means commit is not called, which is what keeps the previous file in place.
        if (!fetchStars(ctx, *exchange, requestList(toFetch), result))
            return ctx.host.isCancelled() ? Outcome::Cancelled : Outcome::FetchFailed;
        for (const auto &[id, star] : result)
            if (star.starVersion > 0)
                writer.write(formatStarLine(id, star));
        fetched = true;
    }

    // The size is taken before the commit; below, both this value and the file on disk must reach
    // the limit. A file of 102399 bytes is deleted, one of 102400 stays.
    const qint64 size = writer.size();
    if (!writer.commit())
        return Outcome::NotWritable;
    // When nothing had to be fetched, the stored star version is left alone.
    if (fetched && !ctx.onUi([&] { s.storeStarVersion(serverStarId); }))
        return Outcome::Cancelled;

    const QFileInfo written(path);
    if (!written.exists() || written.size() < kUsableStarCacheBytes || size < kUsableStarCacheBytes) {
        QFile::remove(path);
        return Outcome::TooSmall;
    }
    return Outcome::Written;
}

int runStarWorker(WorkflowContext &ctx)
{
    if (ctx.timeouts.starWorkerDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ctx.timeouts.starWorkerDelayMs));
    int showYpxx = 1;
    if (!ctx.onUi([&] { showYpxx = ctx.state.shop().showYpxx; }))
        return -1;
    // Only a cancelled refresh gives -1. A failed fetch or a file that could not be written still
    // ends in 0, and so does a showYpxx of 0, which skips the refresh.
    if (showYpxx != 0 && refreshStars(ctx) == StarRefreshOutcome::Cancelled)
        return -1;
    return 0;
}

} // namespace corvala
