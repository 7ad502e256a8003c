#include "core/mainwindow/window_title.h"

namespace corvala {

QString mainWindowTitle(TitleMoment moment, bool showShop, const QString &shopWebText, const QString &lastUpdate,
                        const QString &memberName)
{
    // The spacing inside the brackets differs between the moments; the shop's
    // customers know these titles, so they stay exactly as they always were.
    switch (moment) {
    case TitleMoment::Loaded:
        return showShop ? QStringLiteral("Corvala-> %1（ 更新至【%2】）").arg(shopWebText, lastUpdate)
                        : QStringLiteral("Corvala（ 更新至【%1】）").arg(lastUpdate);
    case TitleMoment::LoggedOut:
        return showShop ? QStringLiteral("Corvala-> %1（更新至【%2】）").arg(shopWebText, lastUpdate)
                        : QStringLiteral("Corvala（更新至【%1】）").arg(lastUpdate);
    case TitleMoment::LoggedIn:
        return showShop
                   ? QStringLiteral("Corvala -> %1 -> 欢迎您，尊敬的会员：%2！（更新至【%3】）")
                         .arg(shopWebText, memberName, lastUpdate)
                   : QStringLiteral("Corvala -> 欢迎您，尊敬的会员：%1！（更新至【%2】）").arg(memberName, lastUpdate);
    }
    return QStringLiteral("Corvala");
}

} // namespace corvala
