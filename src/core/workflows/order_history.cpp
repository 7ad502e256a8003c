/*
 * Fills the order history from the stored record, refreshes the orders' states from the server and
 * loads the details of a chosen order. orderStateWorker sends the stored order list, replaces the
 * history with the answer and, where automatic login is on, logs in over the same exchange before
 * it updates the member area. For a double click the state chooses the order first, and
 * orderDetailsWorker then asks it for that order's address.
 */
#include "core/workflows/order_history.h"

#include "core/mainwindow/main_state.h"
#include "core/member/member_answers.h"
#include "core/workflows/member_exchange.h"
#include "core/workflows/member_session.h"

namespace corvala {

namespace {

// The exchange browser also shows the shop's usage page once the states are
// in; nobody waits for it or reads it.
void loadUseToolPage(WorkflowContext &context, PageExchange &exchange)
{
    exchange.http().get(context.paths.useToolPage(), context.timeouts.pageMs);
}

} // namespace

void fillHistory(WorkflowContext &context, bool refresh)
{
    context.state.fillHistoryFromRecord();
    if (refresh && !context.state.run().offline)
        context.start([&context](PageExchange &exchange) { orderStateWorker(context, exchange); });
}

bool orderStateWorker(WorkflowContext &context, PageExchange &exchange)
{
    QString list;
    if (!context.onUi([&] { list = context.state.storedOrderList(); }))
        return false;
    // With no stored orders there is nothing to ask the server. The worker returns before the
    // automatic login, and this counts as having run through, not as stopping early.
    if (list.isEmpty()) {
        context.onUi([&] { context.state.memberArea(context.state.agentBuild(), PanelState::Stored); });
        return true;
    }

    exchange.LoadPage(kStageReturnOrderState, context.paths.orderStates(list));
    if (!answerArrived(context, exchange, kStageReturnOrderState))
        return false;
    QList<QStringList> rows;
    // A page without this table leaves the history as it is and skips the login and the member
    // area, but the worker still returns true.
    if (exchange.ReadTableCells(u"return_order_state", true, rows)) {
        bool autoLogin = false;
        QString loginAddress;
        context.onUi([&] {
            context.state.replaceHistory(rows);
            autoLogin = context.state.data().autoLogin && context.state.memberFunctions();
            if (autoLogin)
                loginAddress = context.state.loginUrl();
        });
        if (autoLogin) {
            exchange.LoadPage(kStageReturnMemInfo, loginAddress);
            if (!answerArrived(context, exchange, kStageReturnMemInfo))
                return false;
            // The result is not needed: the member area is updated whether or not the login
            // succeeded.
            handleLoginAnswer(context, exchange);
        }
        context.onUi([&] { context.state.memberArea(context.state.agentBuild(), PanelState::Stored); });
    }
    loadUseToolPage(context, exchange);
    return true;
}

void onHistoryDoubleClick(WorkflowContext &context, int row)
{
    if (context.state.chooseOrderFromHistory(row))
        context.start([&context](PageExchange &exchange) { orderDetailsWorker(context, exchange); });
}

bool orderDetailsWorker(WorkflowContext &context, PageExchange &exchange)
{
    QString url;
    context.onUi([&] { url = context.state.browsedOrderDetailsUrl(); });
    if (url.isEmpty()) // the window is closing
        return false;
    exchange.LoadPage(kStageGetOrderInfo, url);
    // Browsing mode is switched on before the wait, so the branch for a page that never came has
    // to switch it off again.
    context.onUi([&] { context.state.setOrderBrowsing(true); });
    if (waitForAnswer(exchange, kStageGetOrderInfo, context.timeouts.pageMs) == Arrival::NoPage) {
        context.onUi([&] {
            context.state.setOffline(true);
            context.state.setOrderBrowsing(false);
        });
        return false;
    }
    QList<QStringList> rows;
    if (!exchange.ReadTableCells(u"get_order_info", true, rows))
        return false;
    const OrderDetails details = readOrderDetails(rows);
    context.onUi([&] { context.state.showOrderDetails(details); });
    return true;
}

} // namespace corvala
