#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace corvala {

class SettingsFile;

// The shop's details as the server announces them (section SHOP_INFO of the
// settings file keeps a copy for offline starts).
struct ShopInfo {
    QString name;       // NAME
    QString tel;        // TEL
    QString webName;    // WEB_NAME
    QString webUrl;     // WEB_URL, cut at its first "▂"
    QString shopName;   // SHOP_NAME
    QString shopUrl;    // SHOP_URL
    int showShop = 0;   // SHOW_SHOP: the shop's name in the window title; 0 until the server says
    int showYpxx = 1;   // SHOW_YPXX: the film list may be shown; 1 until the server says
    int lxrInfo = 1;    // LXR_INFO: telephone, address and remark are asked for
    int localOrder = 0; // LOCAL_ORDER: keep a local order file after a submission
    int subCard = 0;    // SUB_CARD: an agent build uses the agent's member cards
};

// The stored shop details and disk type labels, read for a start without the
// server. showShop and showYpxx are not stored and keep the values in shop.
struct StoredShopDetails {
    ShopInfo shop;
    QStringList diskTypes; // HD_01 .. HD_<COUNT>, trimmed, in order
};

StoredShopDetails readStoredShopDetails(const SettingsFile &settings, const ShopInfo &current);

// WEB_URL as held and stored: everything from the first "▂" on cut off.
QString cutWebUrl(const QString &webUrl);

// The shop details page's answer: "get_shop_info" and "get_hd_type", each
// when its table came.
struct ShopDetailsAnswer {
    std::optional<ShopInfo> shop;
    // SHOP_INFO's keys and values as received (WEB_URL after the cut), in the
    // order they are stored.
    std::vector<std::pair<QStringView, QString>> stored;
    std::optional<QStringList> diskTypes; // the labels, in order
};

ShopDetailsAnswer readShopDetailsAnswer(const QList<QStringList> *shopInfoRows, const QList<QStringList> *diskTypeRows);

} // namespace corvala
