#include "core/mainwindow/shop_info.h"

#include "core/common/text_rules.h"
#include "core/shell/settings_file.h"

namespace corvala {

StoredShopDetails readStoredShopDetails(const SettingsFile &settings, const ShopInfo &current)
{
    using namespace settings;
    StoredShopDetails out;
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

    const int count = settings.readInt(kHdTypeInfo, kKeyCount, 0);
    for (int n = 1; n <= count; ++n)
        out.diskTypes << trimText(settings.readText(kHdTypeInfo, hdTypeKey(n)));
    return out;
}

} // namespace corvala
