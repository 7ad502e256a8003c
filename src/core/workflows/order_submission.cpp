/*
 * Submits an order through the shop's web form in two steps: the form page is loaded and filled,
 * then the page that answers it is read for the order number. onSubmitCommand lets the state check
 * the order before the worker starts. A time-out or an unusable answer ends in failed, which marks
 * the state offline and shows a message; only a non-empty number is recorded.
 */
#include "core/workflows/order_submission.h"

#include "core/common/text_rules.h"
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"

namespace corvala {

bool onSubmitCommand(WorkflowContext &context)
{
    if (!context.state.prepareSubmission(context.currentTime()))
        return false;
    if (!context.state.config().offline)
        context.start([&context](PageExchange &exchange) { submissionWorker(context, exchange); });
    return true;
}

bool submissionWorker(WorkflowContext &context, PageExchange &exchange)
{
    const auto failed = [&] {
        context.onUi([&] {
            context.state.setOffline(true);
            context.state.ui().messageBox(QStringLiteral("【错误】提交定单失败"),
                                          QStringLiteral("请检查您的网络状况，然后重启Corvala，然后再提交定单!"));
        });
        return false;
    };

    QString page;
    QList<QPair<QString, QString>> fields;
    // The page and the fields are taken in one interface step, so both come from the same state of
    // the order.
    context.onUi([&] {
        page = context.paths.orderPage(context.state.subCardPages());
        fields = context.state.orderFormFields();
    });
    if (page.isEmpty()) // the window is closing
        return false;
    exchange.LoadPage(kStageSubmitOrder, page);
    if (!exchange.WaitForStage(kStageSubmitOrder, context.timeouts.pageMs))
        return failed();
    for (const auto &[name, value] : fields)
        exchange.FillInput(name, value);
    const std::optional<HtmlForm> form = exchange.FindForm(u"tool_submit_form");
    if (!form)
        return false;
    if (!exchange.SubmitForm(kStageReturnOrderNum, *form))
        return false;
    if (!exchange.WaitForStage(kStageReturnOrderNum, context.timeouts.pageMs))
        return failed();
    QList<QStringList> rows;
    // Exactly one row is accepted. Its first cell is the number; for a row without cells value(0)
    // gives an empty string, which the check below rejects.
    if (!exchange.ReadTableCells(u"return_order_num", true, rows) || rows.size() != 1)
        return failed();
    const QString number = trimText(rows.first().value(0));
    // An answer without a number records nothing that could be looked up.
    if (number.isEmpty())
        return failed();
    context.onUi([&] { context.state.recordSubmittedOrder(number, context.currentTime()); });
    return true;
}

} // namespace corvala
