#include "core/workflows/member_payment.h"

#include "core/common/password_digest.h"
#include "core/listviews/history_list_view.h"
#include "core/mainwindow/card_gauge.h"
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"
#include "core/workflows/member_exchange.h"
#include "core/workflows/member_session.h"

#include <QUrl>

namespace corvala {

namespace {

// Only a web address may be handed to the desktop to open: anything else
// could name a program or a local file.
bool isWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

} // namespace

double orderSizeGb(const MainState &state)
{
    return diskSizeOf(state, state.draft.diskSizeChoice) * (state.draft.diskCountChoice + 1);
}

int agentPayNumber(qint64 seconds)
{
    // The first value of the C library's generator (the linear congruential
    // one with 214013 and 2531011) after seeding it with the time.
    const quint32 seed = quint32(seconds);
    const quint32 next = seed * 214013u + 2531011u;
    return int((next >> 16) & 0x7FFF) % 431;
}

QString topUpUrl(const MainState &state)
{
    if (!memberFunctionsAvailable(state))
        return {};
    const QString url = serverPaths(state).topUpPage(subCardPages(state), state.shop.shopUrl);
    return isWebAddress(url) ? url : QString();
}

bool onPayCommand(MainState &state, WorkflowContext &context)
{
    state.closeDetailPane();
    const double size = orderSizeGb(state);
    const double balance = gigabytes(state.login().member.cardCapacity);
    if (balance - size >= 0) {
        context.start([&state, &context](PageExchange &exchange) { paymentWorker(state, context, exchange); });
        return true;
    }
    state.ui().messageBox(QStringLiteral("【温馨提示】请及时充值"),
                          QStringLiteral("\n具体充值步骤,可以参照以下页面，或联系本站客服!\n"));
    const QString url = topUpUrl(state);
    if (!url.isEmpty())
        state.ui().openInBrowser(url);
    return false;
}

bool paymentWorker(MainState &state, WorkflowContext &context, PageExchange &exchange)
{
    QString url;
    context.onUi([&] {
        const bool subCard = subCardPages(state);
        const int number = subCard ? agentPayNumber(context.currentTime()) : 0;
        url = serverPaths(state).payOrder(state.login().member.cardNumber, state.login().member.passwordDigest,
                                          state.browsing().order, subCard, number);
    });
    if (url.isEmpty()) // the window is closing
        return false;
    if (!memberAnswer(state, context, exchange, kStageReturnPayState, url, u"return_pay_state", u"pay_success",
                      QStringLiteral("【错误】会员支付失败！"), u"pay_fail"))
        return false;
    context.onUi([&] {
        const double size = orderSizeGb(state);
        const double balance = gigabytes(state.login().member.cardCapacity) - size;
        const double largest = diskSizeOf(state, state.diskSizeCombo.count() - 1);
        state.setCardCapacity(QString::asprintf("%.2fG", balance));

        CListCtrlData &list = state.historyList;
        const Rgb window = list.GetSystemColours().window;
        const Rgb text = list.GetSystemColours().windowText;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (list.GetItemText(row, HistoryColumn::OrderNumber) != state.browsing().order)
                continue;
            list.SetItemText(row, HistoryColumn::State, QStringLiteral("已付款"));
            list.SetItemColours(row, HistoryColumn::State, window, text);
            list.InvalidateItem(row, -1);
        }

        state.markBrowsedOrderPaid();
        // Green while the rest would still pay for another order of this size.
        state.controls().setGauge(ctl::CardGauge,
                                  cardGaugeState(state.controls().gauge(ctl::CardGauge), balance - size >= 0, balance,
                                                 largest, state.login().member.cardCapacity));
        state.ui().loadDialogData();
        state.ui().messageBox(QString(), QStringLiteral("会员支付成功！"));
    });
    return true;
}

void onChangePasswordCommand(MainState &state, WorkflowContext &context)
{
    state.closeDetailPane();
    const PasswordDialogResult result = state.ui().openPasswordDialog(true);
    if (result.accepted)
        startPasswordChange(state, context, result.newPassword);
}

void startPasswordChange(MainState &state, WorkflowContext &context, const QString &newPassword)
{
    context.newPasswordDigest = passwordDigest(newPassword);
    context.start([&state, &context](PageExchange &exchange) { passwordChangeWorker(state, context, exchange); });
}

bool passwordChangeWorker(MainState &state, WorkflowContext &context, PageExchange &exchange)
{
    QString url;
    context.onUi([&] {
        url = serverPaths(state).changePassword(state.login().member.cardNumber, state.login().member.passwordDigest,
                                                context.newPasswordDigest, subCardPages(state));
    });
    if (url.isEmpty()) // the window is closing
        return false;
    const auto answer = memberAnswer(state, context, exchange, kStageReturnChangePwd, url, u"return_change_pwd",
                                     u"change_success", QStringLiteral("【错误】修改密码失败！"), u"change_fail");
    if (!answer)
        return false;
    const std::map<QString, QString> &map = *answer;
    context.onUi([&] {
        state.setPasswordDigest(context.newPasswordDigest);
        if (state.data.autoLogin) {
            const QString record = state.personalFile.path();
            state.settings.remove(settings::kVipPwd, record);
            writeProtectedDigest(state, context);
        }
        context.newPasswordDigest.clear();
        state.ui().loadDialogData();
        state.ui().messageBox(QString(), PageExchange::TableValue(map, u"change_success"));
    });
    return true;
}

} // namespace corvala
