#include "core/workflows/order_history.h"

#include "core/common/text_rules.h"
#include "core/listviews/history_list_view.h"
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"
#include "core/selection/film_filter.h"
#include "core/selection/tick_rule.h"
#include "core/shell/ini_file.h"
#include "core/workflows/member_exchange.h"
#include "core/workflows/member_session.h"

namespace corvala {

namespace {

QString orderKey(int n)
{
    return QStringLiteral("ORDER_%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The exchange browser also shows the shop's usage page once the states are
// in; nobody waits for it or reads it.
void loadUseToolPage(MainState &state, WorkflowContext &context, PageExchange &exchange)
{
    QString url;
    context.onUi([&] { url = serverPaths(state).useToolPage(); });
    if (!url.isEmpty())
        exchange.http().get(url, context.timeouts.pageMs);
}

void replaceHistory(MainState &state, const QList<QStringList> &rows)
{
    CListCtrlData &list = state.historyList;
    const QString section = QString::fromUtf16(kSubmitOrderSection);
    list.DeleteAllItems();
    list.SetRedraw(false);
    // One replacement of the record: a failure part-way cannot leave it with
    // the order numbers gone.
    QList<IniChange> changes{{section, std::nullopt, std::nullopt},
                             {section, QStringLiteral("COUNT"), QStringLiteral("0")}};
    int n = 1;
    for (const QStringList &cells : rows) {
        if (cells.size() < 2 || !isKnownOrderState(cells.at(1)))
            continue;
        const std::optional<HistoryRow> row = historyRowFromAnswer(cells);
        if (!row)
            continue;
        addHistoryRow(list, *row);
        changes.append({section, orderKey(n), row->orderNumber});
        ++n;
    }
    changes.append({section, QStringLiteral("COUNT"), QString::number(n - 1)});
    IniFile::writeStrings(state.personalFile.path(), changes);
    list.SetRedraw(true);
    list.Invalidate();
}

} // namespace

QString orderKeywordText(const QString &orderNumber)
{
    return QStringLiteral("定单号:%1").arg(orderNumber);
}

QStringList storedOrderNumbers(const MainState &state)
{
    const QString record = state.personalFile.path();
    const QString section = QString::fromUtf16(kSubmitOrderSection);
    const int count = state.settings.readInt(section, u"COUNT", 0, record);
    QStringList numbers;
    for (int n = 1; n <= count; ++n)
        numbers << trimText(state.settings.readText(section, orderKey(n), QStringView(), record));
    return numbers;
}

void fillHistory(MainState &state, WorkflowContext &context, bool refresh)
{
    state.fillHistoryFromRecord();
    if (refresh && !state.run().offline)
        context.start([&state, &context](PageExchange &exchange) { orderStateWorker(state, context, exchange); });
}

bool orderStateWorker(MainState &state, WorkflowContext &context, PageExchange &exchange)
{
    QString list;
    QString url;
    context.onUi([&] {
        for (const QString &number : storedOrderNumbers(state))
            list += number + QLatin1Char(',');
        while (list.endsWith(QLatin1Char(',')))
            list.chop(1);
        url = serverPaths(state).orderStates(list);
    });
    if (list.isEmpty()) {
        context.onUi([&state] { state.memberArea(state.agentBuild(), PanelState::Stored); });
        return true;
    }

    exchange.LoadPage(kStageReturnOrderState, url);
    if (!answerArrived(state, context, exchange, kStageReturnOrderState))
        return false;
    QList<QStringList> rows;
    if (exchange.ReadTableCells(u"return_order_state", true, rows)) {
        bool autoLogin = false;
        QString loginAddress;
        context.onUi([&] {
            replaceHistory(state, rows);
            autoLogin = state.data.autoLogin && memberFunctionsAvailable(state);
            if (autoLogin)
                loginAddress = loginUrl(state, state.login().member.cardNumber, state.login().member.passwordDigest);
        });
        if (autoLogin) {
            exchange.LoadPage(kStageReturnMemInfo, loginAddress);
            if (!answerArrived(state, context, exchange, kStageReturnMemInfo))
                return false;
            handleLoginAnswer(state, context, exchange);
        }
        context.onUi([&state] { state.memberArea(state.agentBuild(), PanelState::Stored); });
    }
    loadUseToolPage(state, context, exchange);
    return true;
}

void onHistoryDoubleClick(MainState &state, WorkflowContext &context, int row)
{
    // Below the last row there is no order to browse.
    if (row < 0 || row >= state.historyList.GetItemCount())
        return;
    if (state.run().offline) {
        state.ui().messageBox(QStringLiteral("【错误】您的网络不处在连接状态！"),
                              QStringLiteral("\n请检查网络情况后，重启Corvala，再查看定单详情\n"));
        return;
    }
    state.closeDetailPane();
    const QString number = state.historyList.GetItemText(row, HistoryColumn::OrderNumber);
    if (state.browsing().active && state.browsing().order == number)
        return;
    state.status.setStatusMode(2);
    const QString stateText = state.historyList.GetItemText(row, HistoryColumn::State);
    state.chooseBrowsedOrder(number, !(stateText == u"未知" || stateText == u"未付款"));
    if (!state.browsing().active)
        state.savePersonalRecord();
    context.start([&state, &context](PageExchange &exchange) { orderDetailsWorker(state, context, exchange); });
}

bool orderDetailsWorker(MainState &state, WorkflowContext &context, PageExchange &exchange)
{
    QString url;
    context.onUi([&] { url = serverPaths(state).orderDetails(state.browsing().order, subCardPages(state)); });
    if (url.isEmpty()) // the window is closing
        return false;
    exchange.LoadPage(kStageGetOrderInfo, url);
    context.onUi([&] { state.setOrderBrowsing(true); });
    if (waitForAnswer(exchange, kStageGetOrderInfo, context.timeouts.pageMs) == Arrival::NoPage) {
        context.onUi([&] {
            state.setOffline(true);
            state.setOrderBrowsing(false);
        });
        return false;
    }
    QList<QStringList> rows;
    if (!exchange.ReadTableCells(u"get_order_info", true, rows))
        return false;

    context.onUi([&] {
        state.draft.selected.clear();
        for (auto &[id, film] : state.catalogue) {
            film.visible = 0;
            film.watched = 0;
            film.selected = 0;
        }
        const std::map<QString, QString> map = PageExchange::TableToMap(rows);
        const auto value = [&map](QStringView key) { return PageExchange::TableValue(map, key); };
        DialogData &data = state.data;
        data.buyerName = value(u"name");
        data.buyerTel = value(u"tel");
        data.buyerAddress = value(u"addre");
        data.remark = value(u"bz");
        state.setTotalText(value(u"zrl") + QLatin1Char('G'));
        data.diskSource = decimalValue(value(u"hd_buy")) - 1;
        state.draft.diskSource = data.diskSource;
        state.draft.diskCountChoice = decimalValue(value(u"hd_count")) - 1;
        state.draft.diskSizeChoice = decimalValue(value(u"hd_type")) - 1;
        refreshCapacity(state);

        const QString ids = trimText(value(u"yp_set"));
        for (const QString &piece : ids.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int id = decimalValue(trimText(piece));
            state.draft.selected.insert(id);
            if (FilmRecord *film = state.catalogue.find(id)) {
                film->visible = 1;
                film->selected = 1;
            }
        }
        data.keyword = orderKeywordText(state.browsing().order);
        state.diskCountCombo.setCurrentIndex(state.draft.diskCountChoice);
        state.diskSizeCombo.setCurrentIndex(state.draft.diskSizeChoice);

        state.startOrderBrowsing();
        state.filterCombo.setCurrentIndex(kFilterSelectedFilms);
        data.showWatched = 1;
        applyFilter(state);
        state.ui().loadDialogData();
    });
    return true;
}

} // namespace corvala
