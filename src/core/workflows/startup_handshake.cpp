#include "core/workflows/startup_handshake.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/star_cache.h"
#include "core/common/text_rules.h"
#include "core/exchange/page_exchange.h"
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"
#include "core/selection/film_filter.h"
#include "core/selection/tick_rule.h"
#include "core/shell/settings_file.h"
#include "core/shell/upgrade_files.h"
#include "core/workflows/catalogue_refresh.h"
#include "core/workflows/star_refresh.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvala {

namespace {

const QChar kWebUrlCut(0x2582); // "▂"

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

QString cutWebUrl(const QString &webUrl)
{
    const qsizetype at = webUrl.indexOf(kWebUrlCut);
    return at < 0 ? webUrl : webUrl.left(at);
}

bool catalogueCacheUsable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.size() > kUsableCatalogueCacheBytes;
}

void loadShopDetailsFromServer(MainState &s, const QList<QStringList> *shopInfoRows,
                               const QList<QStringList> *diskTypeRows)
{
    using namespace settings;
    if (shopInfoRows) {
        auto map = PageExchange::TableToMap(*shopInfoRows);
        const QString webUrlKey = kKeyWebUrl.toString();
        if (const auto it = map.find(webUrlKey); it != map.end())
            it->second = cutWebUrl(it->second);

        ShopInfo &shop = s.shop;
        shop.name = PageExchange::TableValue(map, kKeyName);
        shop.tel = PageExchange::TableValue(map, kKeyTel);
        shop.webName = PageExchange::TableValue(map, kKeyWebName);
        shop.webUrl = PageExchange::TableValue(map, webUrlKey);
        shop.shopName = PageExchange::TableValue(map, kKeyShopName);
        shop.shopUrl = PageExchange::TableValue(map, kKeyShopUrl);
        shop.showShop = decimalValue(PageExchange::TableValue(map, u"SHOW_SHOP"));
        shop.showYpxx = decimalValue(PageExchange::TableValue(map, u"SHOW_YPXX"));
        if (shop.showYpxx == 0)
            shop.showShop = 0;
        shop.lxrInfo = decimalValue(PageExchange::TableValue(map, kKeyLxrInfo));
        shop.localOrder = decimalValue(PageExchange::TableValue(map, kKeyLocalOrder));
        shop.subCard = decimalValue(PageExchange::TableValue(map, kKeySubCard));

        if (shop.showShop == 0) {
            shop.name.clear();
            shop.tel.clear();
        }
        s.controls().setWindowTitle(s.windowTitleFor(TitleMoment::Loaded));

        // Stored as received (after the cut), in this order.
        for (QStringView key : {kKeyName, kKeyTel, kKeyWebName, kKeyWebUrl, kKeyShopName, kKeyShopUrl, kKeyLxrInfo,
                                kKeyLocalOrder, kKeySubCard}) {
            const QString value = PageExchange::TableValue(map, key);
            s.settings.writeText(kShopInfo, key, QStringView(value));
        }
    }

    if (diskTypeRows) {
        s.settings.removeSection(kHdTypeInfo);
        s.settings.write(kHdTypeCount, 0);
        int n = 0;
        for (const QStringList &row : *diskTypeRows) {
            ++n;
            const QString label = row.value(1);
            s.settings.writeText(kHdTypeInfo, QStringView(hdTypeKey(n)), QStringView(label));
            s.diskSizeCombo.addItem(label);
        }
        s.settings.write(kHdTypeCount, n);
        s.diskSizeCombo.setCurrentIndex(s.diskSizeCombo.count() - 1);
    }

    s.applyContactFieldsRule();
    s.ui().loadDialogData();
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
            if (!ctx.onUi([&] { s.settings.remove(settings::kBaseId); }))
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
        if (!ctx.onUi([&] {
                loadShopDetailsFromServer(s, haveShop ? &shopRows : nullptr, haveDisks ? &diskRows : nullptr);
                s.settings.write(settings::kBaseId, baseId);
            }))
            return -1;
    }

    // 6. Catalogue: from the cache when it is current, else refreshed.
    const bool usable = catalogueCacheUsable(ctx.documentsFile(QString::fromUtf16(kUpdateCatalogueFile)));
    quint32 localYpxxId = 0;
    int showYpxx = 1;
    if (!ctx.onUi([&] {
            offline = s.run().offline;
            localYpxxId = quint32(s.versions().local.ypxxId);
            showYpxx = s.shop.showYpxx;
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
            applyFilter(s);
            s.fillHistoryFromRecord();
            if (ctx.startOrderStateRefresh)
                ctx.startOrderStateRefresh();
            recomputeCapacity(s);
        }))
        return -1;
    return 0;
}

} // namespace corvala
