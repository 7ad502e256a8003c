#include "core/workflows/startup_handshake.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/star_cache.h"
#include "core/common/text_rules.h"
#include "core/exchange/page_exchange.h"
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"
#include "core/shell/settings_file.h"
#include "core/shell/upgrade_files.h"
#include "core/workflows/catalogue_refresh.h"
#include "core/workflows/star_refresh.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvala {

namespace {

// Every time-out of the handshake ends the same way: offline, from the caches.
int fallBackOffline(WorkflowContext &ctx)
{
    ctx.onUi([&] {
        ctx.state.setOffline(true);
        ctx.state.offlineStart();
    });
    return -1;
}

} // namespace

bool catalogueCacheUsable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.size() > kUsableCatalogueCacheBytes;
}

int runStartupHandshake(WorkflowContext &ctx)
{
    MainState &s = ctx.state;
    auto exchange = ctx.newPageExchange();

    // 1-2. Versions.
    exchange->LoadPage(kStageGetId, ctx.paths.startPage());
    if (!exchange->WaitForStage(kStageGetId, ctx.timeouts.pageMs))
        return ctx.host.isCancelled() ? -1 : fallBackOffline(ctx);
    QList<QStringList> rows;
    const bool haveVersions = exchange->ReadTableCells(u"get_id", true, rows);
    int progId = 0, baseId = 0, ypxxId = 0, starId = 0;
    QString lastUp;
    if (haveVersions) {
        const auto map = PageExchange::TableToMap(rows);
        progId = decimalValue(PageExchange::TableValue(map, u"PROG_ID"));
        baseId = decimalValue(PageExchange::TableValue(map, u"BASE_ID"));
        ypxxId = decimalValue(PageExchange::TableValue(map, u"YPXX_ID"));
        starId = decimalValue(PageExchange::TableValue(map, u"STAR_ID"));
        lastUp = PageExchange::TableValue(map, u"LAST_UP");
    }
    if (!ctx.onUi([&] { s.setServerVersions(progId, VersionIds{baseId, ypxxId, starId, lastUp}); }))
        return -1;

    // 3-4. The upgrade offer. A copy this user cannot replace (one the
    // system's package manager installed) is upgraded by the package manager,
    // so it is not offered and the start goes on.
    if (quint32(ctx.programVersion) < quint32(progId) && upgrade::canReplaceProgramFile(ctx.programFile)) {
        MessageAnswer answer = MessageAnswer::No;
        if (!ctx.onUi([&] {
                answer = s.ui().messageBox(QStringLiteral("【温馨提示】该程序版本已过期！"),
                                           QStringLiteral("需要升级到Corvala的最新版本吗？"), MessageButtons::YesNo);
            }))
            return -1;
        if (answer == MessageAnswer::Yes) {
            // Fetch the shop details again once the new version runs.
            if (!ctx.onUi([&] { s.forgetBaseVersion(); }))
                return -1;
            // The copy is told which file to replace: the running program's own,
            // whatever it is called.
            const QString programFile = QFileInfo(ctx.programFile).absoluteFilePath();
            const QString copy = QDir(ctx.tempFolder).filePath(QStringLiteral("upgrade"));
            // Whether the copy could be made or started is not reported: the
            // window closes all the same.
            if (ctx.launchUpgrader)
                ctx.launchUpgrader(ctx.programFile, copy, {QStringLiteral("-AutoUpgrade-") + programFile});
            ctx.onUi([&] {
                s.setExitingForUpgrade(true);
                s.closeWindow(ctl::Cancel);
            });
            return -1;
        }
    }

    // 5. Shop details.
    bool offline = false;
    quint32 localBaseId = 0;
    if (!ctx.onUi([&] {
            offline = s.run().offline;
            localBaseId = quint32(s.versions().local.baseId);
        }))
        return -1;
    if ((!ctx.paths.isAgentBuild() && localBaseId >= quint32(baseId)) || offline) {
        if (!ctx.onUi([&] { s.loadShopDetailsFromSettings(); }))
            return -1;
    } else {
        exchange->LoadPage(kStageGetShopInfo, ctx.paths.shopDetailsPage());
        if (!exchange->WaitForStage(kStageGetShopInfo, ctx.timeouts.pageMs))
            return ctx.host.isCancelled() ? -1 : fallBackOffline(ctx);
        QList<QStringList> shopRows, diskRows;
        const bool haveShop = exchange->ReadTableCells(u"get_shop_info", false, shopRows);
        const bool haveDisks = exchange->ReadTableCells(u"get_hd_type", false, diskRows);
        const ShopDetailsAnswer details =
            readShopDetailsAnswer(haveShop ? &shopRows : nullptr, haveDisks ? &diskRows : nullptr);
        if (!ctx.onUi([&] { s.applyServerShopDetails(details, baseId); }))
            return -1;
    }

    // 6. Catalogue: from the cache when it is current, else refreshed.
    const bool usable = catalogueCacheUsable(ctx.documentsFile(QString::fromUtf16(kUpdateCatalogueFile)));
    quint32 localYpxxId = 0;
    int showYpxx = 1;
    if (!ctx.onUi([&] {
            offline = s.run().offline;
            localYpxxId = quint32(s.versions().local.ypxxId);
            showYpxx = s.shop().showYpxx;
        }))
        return -1;
    if (offline || (usable && localYpxxId >= quint32(ypxxId))) {
        if (!ctx.onUi([&] { loadCatalogueStartingStars(ctx); }))
            return -1;
    } else if (showYpxx != 0) {
        if (refreshCatalogue(ctx) == CatalogueRefreshOutcome::Cancelled)
            return -1;
    }

    // 7. The member's record, the filter, the history and the capacity.
    if (!ctx.onUi([&] {
            s.applyPersonalRecord();
            s.refilter();
            s.fillHistoryFromRecord();
            if (ctx.startOrderStateRefresh)
                ctx.startOrderStateRefresh();
            s.recomputeCapacity();
        }))
        return -1;
    return 0;
}

} // namespace corvala
