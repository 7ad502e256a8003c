/*
 * Turns the end of a page wait into one of three results and builds the member workers' form
 * answers on it. memberAnswer loads a page, lets answerArrived wait for it, then reads the answer
 * table into a map and checks the success key. State changes and message boxes go through onUi,
 * because these functions run on a worker.
 */
#include "core/workflows/member_exchange.h"

#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"
#include "core/workflows/workflow_context.h"

namespace corvala {

Arrival waitForAnswer(PageExchange &exchange, int stage, int timeoutMs)
{
    if (exchange.WaitForStage(stage, timeoutMs))
        return Arrival::Answer;
    // The wait has failed here, so the last transfer decides: if it was ok, a page did come and
    // the server is reachable.
    return exchange.lastResult().ok ? Arrival::PageWithoutAnswer : Arrival::NoPage;
}

bool answerArrived(WorkflowContext &context, PageExchange &exchange, int stage)
{
    if (waitForAnswer(exchange, stage, context.timeouts.pageMs) != Arrival::NoPage)
        return true;
    context.onUi([&] { context.state.setOffline(true); });
    return false;
}

std::optional<std::map<QString, QString>> memberAnswer(WorkflowContext &context, PageExchange &exchange, int stage,
                                                       const QString &url, QStringView table, QStringView successKey,
                                                       const QString &failCaption, QStringView failKey)
{
    exchange.LoadPage(stage, url);
    if (!answerArrived(context, exchange, stage))
        return std::nullopt;
    QList<QStringList> rows;
    if (!exchange.ReadTableCells(table, true, rows))
        return std::nullopt;
    std::map<QString, QString> map = PageExchange::TableToMap(rows);
    if (!map.count(successKey.toString())) {
        context.onUi([&] { context.state.ui().messageBox(failCaption, PageExchange::TableValue(map, failKey)); });
        return std::nullopt;
    }
    return map;
}

} // namespace corvala
