/*
 * Runs two member-card jobs, a payment and a password change, each as a command that starts a
 * worker. A worker asks the state for its address through onUi, sends it with memberAnswer and
 * applies the result in a second onUi step. The password digest travels from startPasswordChange
 * to its worker in the context's newPasswordDigest, which is cleared once the change is applied.
 */
#include "core/workflows/member_payment.h"

#include "core/common/password_digest.h"
#include "core/mainwindow/main_state.h"
#include "core/workflows/member_exchange.h"

namespace corvala {

int agentPayNumber(qint64 seconds)
{
    // The first value of the C library's generator (the linear congruential
    // one with 214013 and 2531011) after seeding it with the time.
    const quint32 seed = quint32(seconds);
    // Unsigned 32-bit arithmetic wraps around, as the generator needs. For 0 seconds next is
    // 2531011, the shift leaves 38, and 38 % 431 is 38; the result lies between 0 and 430.
    const quint32 next = seed * 214013u + 2531011u;
    return int((next >> 16) & 0x7FFF) % 431;
}

bool onPayCommand(WorkflowContext &context)
{
    if (!context.state.preparePayment())
        return false;
    context.start([&context](PageExchange &exchange) { paymentWorker(context, exchange); });
    return true;
}

bool paymentWorker(WorkflowContext &context, PageExchange &exchange)
{
    QString url;
    context.onUi([&] {
        const int number = context.state.subCardPages() ? agentPayNumber(context.currentTime()) : 0;
        url = context.state.paymentUrl(number);
    });
    if (url.isEmpty()) // the window is closing
        return false;
    if (!memberAnswer(context, exchange, kStageReturnPayState, url, u"return_pay_state", u"pay_success",
                      QStringLiteral("【错误】会员支付失败！"), u"pay_fail"))
        return false;
    context.onUi([&] { context.state.applyPayment(); });
    return true;
}

void onChangePasswordCommand(WorkflowContext &context)
{
    if (const std::optional<QString> newPassword = context.state.askNewPassword())
        startPasswordChange(context, *newPassword);
}

void startPasswordChange(WorkflowContext &context, const QString &newPassword)
{
    // Set before the start, because the worker reads the digest from the context.
    context.newPasswordDigest = passwordDigest(newPassword);
    context.start([&context](PageExchange &exchange) { passwordChangeWorker(context, exchange); });
}

bool passwordChangeWorker(WorkflowContext &context, PageExchange &exchange)
{
    QString url;
    context.onUi([&] { url = context.state.passwordChangeUrl(context.newPasswordDigest); });
    if (url.isEmpty()) // the window is closing
        return false;
    const auto answer = memberAnswer(context, exchange, kStageReturnChangePwd, url, u"return_change_pwd",
                                     u"change_success", QStringLiteral("【错误】修改密码失败！"), u"change_fail");
    if (!answer)
        return false;
    const QString confirmation = PageExchange::TableValue(*answer, u"change_success");
    context.onUi([&] {
        context.state.applyPasswordChange(context.newPasswordDigest, context.dataFolder, confirmation);
        context.newPasswordDigest.clear();
    });
    return true;
}

} // namespace corvala
