/*
 * Sends the member's login to the shop server and hands the parsed answer to the state.
 * loginWorker loads the page and waits; handleLoginAnswer then reads its tables on the worker and
 * applies them in one onUi step. It loads nothing itself, so a caller must have waited for the
 * login stage on the same exchange first.
 */
#include "core/workflows/member_session.h"

#include "core/mainwindow/main_state.h"
#include "core/member/member_answers.h"
#include "core/workflows/member_exchange.h"
#include "core/workflows/member_payment.h"

namespace corvala {

namespace {

// A table of the page when it came.
std::optional<QList<QStringList>> table(PageExchange &exchange, QStringView name)
{
    QList<QStringList> rows;
    if (!exchange.ReadTableCells(name, true, rows))
        return std::nullopt;
    return rows;
}

} // namespace

void onLoginCommand(WorkflowContext &context)
{
    if (context.state.prepareLogin())
        context.start([&context](PageExchange &exchange) { loginWorker(context, exchange); });
}

bool loginWorker(WorkflowContext &context, PageExchange &exchange)
{
    QString url;
    context.onUi([&] { url = context.state.loginUrl(); });
    if (url.isEmpty()) // the window is closing
        return false;
    exchange.LoadPage(kStageReturnMemInfo, url);
    if (!answerArrived(context, exchange, kStageReturnMemInfo))
        return false;
    return handleLoginAnswer(context, exchange);
}

bool handleLoginAnswer(WorkflowContext &context, PageExchange &exchange)
{
    const std::optional<QList<QStringList>> info = table(exchange, u"return_mem_info");
    // The other two tables are read only when the info table is there; without it readLoginAnswer
    // gets three empty optionals.
    const LoginAnswer answer = readLoginAnswer(info, info ? table(exchange, u"return_mem_order") : std::nullopt,
                                               info ? table(exchange, u"return_already_set") : std::nullopt);
    LoginOutcome outcome;
    context.onUi([&] { outcome = context.state.applyLoginAnswer(answer); });
    // Runs after the answer was applied; the value returned below is the login's result, not that
    // of the password change.
    if (outcome.newPassword)
        context.onUi([&] { startPasswordChange(context, *outcome.newPassword); });
    return outcome.loggedIn;
}

void onAutoLoginSwitch(WorkflowContext &context)
{
    context.state.storeAutoLoginSwitch(context.dataFolder);
}

} // namespace corvala
