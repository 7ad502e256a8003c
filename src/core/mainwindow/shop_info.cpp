/*
 * Builds the shop's details and disk type labels from two sources: the settings file, and the
 * tables of a server answer. Neither reader changes its input. The answer reader also prepares the
 * key and value pairs for the stored copy, which the settings reader picks up again under the same
 * keys. The web address is cut once, before both uses, so the held and the stored value agree.
 */
#include "core/mainwindow/shop_info.h"

#include "core/common/text_rules.h"
#include "core/exchange/page_exchange.h"
#include "core/shell/settings_file.h"

namespace corvala {

StoredShopDetails readStoredShopDetails(const SettingsFile &settings, const ShopInfo &current)
{
    using namespace settings;
    StoredShopDetails out;
    // The copy must come first: showShop and showYpxx are not read below and survive only through
    // it.
    out.shop = current;
    out.shop.name = settings.readText(kShopInfo, kKeyName);
    out.shop.tel = settings.readText(kShopInfo, kKeyTel);
    out.shop.webName = settings.readText(kShopInfo, kKeyWebName);
    out.shop.webUrl = settings.readText(kShopInfo, kKeyWebUrl);
    out.shop.shopName = settings.readText(kShopInfo, kKeyShopName);
    out.shop.shopUrl = settings.readText(kShopInfo, kKeyShopUrl);
    out.shop.lxrInfo = settings.readInt(kShopInfo, kKeyLxrInfo, 1);
    out.shop.localOrder = settings.readInt(kShopInfo, kKeyLocalOrder, 0);
    out.shop.subCard = settings.readInt(kShopInfo, kKeySubCard, 0);

    // Keys count from 1, and a count of 0 or less leaves the list empty.
    const int count = settings.readInt(kHdTypeInfo, kKeyCount, 0);
    for (int n = 1; n <= count; ++n)
        out.diskTypes << trimText(settings.readText(kHdTypeInfo, hdTypeKey(n)));
    return out;
}

namespace {

const QChar kWebUrlCut(0x2582); // "▂"

} // namespace

QString cutWebUrl(const QString &webUrl)
{
    const qsizetype at = webUrl.indexOf(kWebUrlCut);
    return at < 0 ? webUrl : webUrl.left(at);
}

ShopDetailsAnswer readShopDetailsAnswer(const QList<QStringList> *shopInfoRows, const QList<QStringList> *diskTypeRows)
{
    using namespace settings;
    ShopDetailsAnswer answer;
    if (shopInfoRows) {
        auto map = PageExchange::TableToMap(*shopInfoRows);
        const QString webUrlKey = kKeyWebUrl.toString();
        // Cut inside the map, since the shop and the stored pairs both read from it. Using find
        // adds no entry when the key is absent.
        if (const auto it = map.find(webUrlKey); it != map.end())
            it->second = cutWebUrl(it->second);

        ShopInfo shop;
        shop.name = PageExchange::TableValue(map, kKeyName);
        shop.tel = PageExchange::TableValue(map, kKeyTel);
        shop.webName = PageExchange::TableValue(map, kKeyWebName);
        shop.webUrl = PageExchange::TableValue(map, webUrlKey);
        shop.shopName = PageExchange::TableValue(map, kKeyShopName);
        shop.shopUrl = PageExchange::TableValue(map, kKeyShopUrl);
        shop.showShop = decimalValue(PageExchange::TableValue(map, u"SHOW_SHOP"));
        shop.showYpxx = decimalValue(PageExchange::TableValue(map, u"SHOW_YPXX"));
        // Must run before the showShop test below: showShop 1 with showYpxx 0 becomes 0, which
        // also empties name and tel. The stored pairs still carry both texts, as they come from
        // the map.
        if (shop.showYpxx == 0)
            shop.showShop = 0;
        shop.lxrInfo = decimalValue(PageExchange::TableValue(map, kKeyLxrInfo));
        shop.localOrder = decimalValue(PageExchange::TableValue(map, kKeyLocalOrder));
        shop.subCard = decimalValue(PageExchange::TableValue(map, kKeySubCard));
        if (shop.showShop == 0) {
            shop.name.clear();
            shop.tel.clear();
        }
        answer.shop = shop;
        for (QStringView key : {kKeyName, kKeyTel, kKeyWebName, kKeyWebUrl, kKeyShopName, kKeyShopUrl, kKeyLxrInfo,
                                kKeyLocalOrder, kKeySubCard})
            answer.stored.emplace_back(key, PageExchange::TableValue(map, key));
    }
    if (diskTypeRows) {
        QStringList labels;
        // A row with fewer than two cells gives an empty label, so labels and rows stay equal in
        // number.
        for (const QStringList &row : *diskTypeRows)
            labels << row.value(1);
        answer.diskTypes = labels;
    }
    return answer;
}

} // namespace corvala
