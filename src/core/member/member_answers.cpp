/*
 * Turns the server's key and value tables into plain structs. Both readers first make a map of the
 * rows and then pick values by key; they touch no shared state.
 */
#include "core/member/member_answers.h"

#include "core/common/text_rules.h"
#include "core/exchange/page_exchange.h"

#include <map>

namespace corvala {

LoginAnswer readLoginAnswer(const std::optional<QList<QStringList>> &info,
                            const std::optional<QList<QStringList>> &orders,
                            const std::optional<QList<QStringList>> &watched)
{
    LoginAnswer answer;
    // Without the member table the other two are dropped as well, and hasInfo stays false.
    if (!info)
        return answer;
    answer.hasInfo = true;
    const std::map<QString, QString> map = PageExchange::TableToMap(*info);
    const auto value = [&map](QStringView key) { return PageExchange::TableValue(map, key); };
    // Only the presence of the key counts; its value is not looked at.
    answer.success = map.count(QStringLiteral("login_success")) != 0;
    answer.failText = value(u"login_fail");
    answer.cardId = value(u"card_id");
    answer.name = value(u"mem_name");
    answer.telephone = value(u"mem_tel");
    // The "G" is added whatever the value is, so an empty one gives just "G".
    answer.cardCapacity = value(u"card_rl") + QLatin1Char('G');
    answer.agentCapacity = value(u"proxy_rl") + QLatin1Char('G');
    answer.orders = orders;
    answer.watched = watched;
    return answer;
}

OrderDetails readOrderDetails(const QList<QStringList> &rows)
{
    const std::map<QString, QString> map = PageExchange::TableToMap(rows);
    const auto value = [&map](QStringView key) { return PageExchange::TableValue(map, key); };
    OrderDetails details;
    details.buyerName = value(u"name");
    details.buyerTel = value(u"tel");
    details.buyerAddress = value(u"addre");
    details.remark = value(u"bz");
    details.total = value(u"zrl") + QLatin1Char('G');
    // The server counts these choices from 1, the struct from 0: an hd_count of 3 becomes 2, which
    // capacity::orderSizeGb counts as three disks again.
    details.diskSource = decimalValue(value(u"hd_buy")) - 1;
    details.diskCountChoice = decimalValue(value(u"hd_count")) - 1;
    details.diskSizeChoice = decimalValue(value(u"hd_type")) - 1;
    const QString ids = trimText(value(u"yp_set"));
    // Empty pieces are skipped, while order and repeats are kept: "12,,7,12" gives 12, 7, 12.
    for (const QString &piece : ids.split(QLatin1Char(','), Qt::SkipEmptyParts))
        details.films.push_back(decimalValue(trimText(piece)));
    return details;
}

} // namespace corvala
