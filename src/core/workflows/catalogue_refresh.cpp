#include "core/workflows/catalogue_refresh.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/film_line.h"
#include "core/catalogue/star_cache.h"
#include "core/catalogue/version_compare.h"
#include "core/common/text_rules.h"
#include "core/exchange/page_exchange.h"
#include "core/listviews/custom_auto_complete.h"
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"
#include "core/shell/settings_file.h"
#include "core/workflows/filter_download.h"
#include "core/workflows/star_refresh.h"
#include "core/workflows/version_download.h"

#include <QFile>
#include <QFileInfo>

namespace corvala {

namespace {

void showFetchFailure(MainState &s)
{
    s.setOffline(true);
    s.ui().messageBox(QStringLiteral("【错误】获取远程电影列表失败"),
                      QStringLiteral("请检查您的网络状况，然后重启Corvala!"), MessageButtons::Ok);
}

// The load sequence again, keeping the star texts the films already had:
// the star step runs only on the first load of a run, so without this a
// reload would leave every film without its star text until the next start.
bool reloadKeepingStars(WorkflowContext &ctx)
{
    const std::map<int, StarRecord> stars = ctx.state.starsKnown();
    if (!loadCatalogueStartingStars(ctx))
        return false;
    ctx.state.restoreStars(stars);
    return true;
}

} // namespace

bool loadCatalogueStartingStars(WorkflowContext &ctx)
{
    bool starsFromServer = false;
    if (!ctx.state.loadCatalogue(&starsFromServer))
        return false;
    if (starsFromServer && !ctx.host.start(QStringLiteral("stars"), [&ctx] { return runStarWorker(ctx); }))
        ctx.state.readStarCache();
    return true;
}

bool fetchFilms(WorkflowContext &ctx, PageExchange &exchange, const QString &requestList,
                std::map<int, FilmRecord> &result)
{
    exchange.LoadPage(kStageGetYpxx, ctx.paths.catalogueRequestPage());
    if (!exchange.WaitForStage(kStageGetYpxx, ctx.timeouts.pageMs)) {
        ctx.onUi([&] { showFetchFailure(ctx.state); });
        return false;
    }
    exchange.FillInput(u"post_ypid", requestList);
    const auto form = exchange.FindForm(u"get_ypxx_form");
    if (!form)
        return false;
    if (!exchange.SubmitForm(kStageReturnYpxx, *form))
        return false;
    if (!exchange.WaitForStage(kStageReturnYpxx, ctx.timeouts.formAnswerMs)) {
        ctx.onUi([&] { showFetchFailure(ctx.state); });
        return false;
    }
    QStringList rows;
    exchange.ReadTableRows(u"return_ypxx", true, rows);
    result = parseCatalogueRows(rows);
    return ctx.onUi([&] { ctx.state.addFetchedFilms(result); });
}

CatalogueRefreshOutcome refreshCatalogue(WorkflowContext &ctx)
{
    using Outcome = CatalogueRefreshOutcome;
    MainState &s = ctx.state;

    ServerVersionList server;
    if (!downloadVersionList(ctx, server)) {
        if (!ctx.onUi([&] {
                s.setOffline(true);
                s.offlineStart();
            }))
            return Outcome::Cancelled;
        return Outcome::VersionListFailed;
    }

    // The previous cache stays until its replacement is complete, so load it
    // first: only new and changed films then need to be fetched.
    const QString path = ctx.documentsFile(QString::fromUtf16(kUpdateCatalogueFile));
    const bool loadOld = QFileInfo::exists(path);
    if (loadOld) {
        bool loaded = false;
        if (!ctx.onUi([&] { loaded = loadCatalogueStartingStars(ctx); }))
            return Outcome::Cancelled;
        if (!loaded)
            return Outcome::LoadFailed;
    }

    // Local view against the server's list: changed films are dropped and
    // fetched again, withdrawn films dropped.
    std::set<int> toFetch;
    FilmCatalogue kept;
    quint32 serverYpxxId = 0;
    QString serverLastUp;
    if (!ctx.onUi([&] {
            const FilmCatalogue &catalogue = s.catalogue();
            std::vector<std::pair<int, int>> local;
            local.reserve(catalogue.size());
            for (const auto &[id, film] : catalogue)
                local.emplace_back(id, film.version);
            VersionComparison compared = compareVersions(local, server.versions);
            s.dropFilms(compared.stale);
            toFetch = std::move(compared.toFetch);
            // Records share their texts with the catalogue's; copying is cheap.
            kept = catalogue;
            serverYpxxId = quint32(s.versions().server.ypxxId);
            serverLastUp = s.versions().server.lastUpdate;
        }))
        return Outcome::Cancelled;

    CacheFileWriter writer(path);
    if (!writer.isOpen())
        return Outcome::NotWritable;
    for (const auto &[id, film] : kept)
        writer.write(formatFilmLine(film));

    bool fetched = false;
    if (!toFetch.empty()) {
        auto exchange = ctx.newPageExchange();
        std::map<int, FilmRecord> result;
        if (!fetchFilms(ctx, *exchange, requestList(toFetch), result)) {
            // The previous file and the stored versions stay. The films dropped
            // above come back from it for this run.
            if (ctx.host.isCancelled())
                return Outcome::Cancelled;
            if (loadOld && !ctx.onUi([&] { reloadKeepingStars(ctx); }))
                return Outcome::Cancelled;
            return Outcome::FetchFailed;
        }
        for (const auto &[id, film] : result)
            writer.write(formatFilmLine(film));
        fetched = true;
    }

    const qint64 size = writer.size();
    if (!writer.commit())
        return Outcome::NotWritable;

    if (fetched) {
        if (!ctx.onUi([&] { s.storeCatalogueVersion(int(serverYpxxId), serverLastUp); }))
            return Outcome::Cancelled;
    }

    const QFileInfo written(path);
    if (!written.exists() || written.size() < kMinWrittenCatalogueBytes || size < kMinWrittenCatalogueBytes) {
        QFile::remove(path);
        return Outcome::TooSmall;
    }

    downloadFilterDefinitions(ctx);
    if (!ctx.onUi([&] { reloadKeepingStars(ctx); }))
        return Outcome::Cancelled;
    return Outcome::Reloaded;
}

} // namespace corvala
