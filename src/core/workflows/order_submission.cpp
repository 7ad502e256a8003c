#include "core/workflows/order_submission.h"

#include "core/common/text_rules.h"
#include "core/listviews/history_list_view.h"
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"
#include "core/member/local_order_file.h"
#include "core/member/capacity.h"
#include "core/selection/film_filter.h"
#include "core/selection/tick_rule.h"
#include "core/shell/ini_file.h"
#include "core/workflows/member_exchange.h"
#include "core/workflows/order_history.h"

#include <cmath>
#include <limits>

namespace corvala {

namespace {

// The capacity figures are decimal amounts held in binary; a remainder that
// reads exactly 0.1 or 4.4 must count as exactly that.
constexpr double kFigureTolerance = 1e-9;

QString failureCaption()
{
    return QStringLiteral("【错误】定单提交失败！");
}

void refuse(MainState &state, const QString &caption, const QString &text)
{
    state.ui().messageBox(caption, text);
}

} // namespace

qint64 leadingInteger64(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isTrimSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    quint64 value = 0;
    const quint64 limit = quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + quint64(text[i].unicode() - u'0');
        if (value > limit) {
            value = limit;
            break;
        }
    }
    return negative ? -qint64(value) : qint64(value);
}

bool submissionSpacingAllows(qint64 lastSubmission, qint64 now)
{
    // Compared against now minus the spacing, so that no stored value (it is
    // read from a file) can overflow the sum.
    return lastSubmission < now - kSubmissionSpacingSeconds;
}

bool onSubmitCommand(MainState &state, WorkflowContext &context)
{
    UiPort &ui = state.ui();
    ui.saveDialogData();
    if (state.draft.selected.empty()) {
        refuse(state, QStringLiteral("【温馨提示】定单提交失败！"),
               QStringLiteral("\n您还没有选片呢,不能提交定单!\n\n请单击每行电影列表的最前面的勾选框进行选片。\n"));
        return false;
    }

    // The disk choices of the combos become the order's; the gauge shows the
    // selection against them.
    recomputeCapacity(state);
    const double count = atofValue(state.diskCountCombo.itemText(state.draft.diskCountChoice));
    const double size = atofValue(state.diskSizeCombo.itemText(state.draft.diskSizeChoice));
    const double usable = capacity::usableCapacity(count, size);
    const double selected = std::fabs(capacity::readBackGb(state.selectionView.totalText));
    const double remaining = usable - selected;
    if (remaining < 0.1 - kFigureTolerance) {
        refuse(state, failureCaption(),
               QStringLiteral("\n已选电影的容量,超过了您所购买硬盘的实际容量\n请按如下办法解决,然后再重新提交定单!\n\n"
                              "1、选择更大容量的硬盘\n2、修改所购买的硬盘个数\n3、去掉一些所选择的影片\n"));
        return false;
    }
    if (remaining > 4.4 + kFigureTolerance) {
        const QString caption = QStringLiteral("【温馨提示】您的硬盘,还有%1G的剩余空间，不再多选一点电影吗？")
                                    .arg(QString::number(remaining, 'f', 2));
        const MessageAnswer answer =
            ui.messageBox(caption, QStringLiteral("\n确认提交定单,请点‘是’按钮,返回修改定单点,请点‘否’按钮!\n"),
                          MessageButtons::YesNo);
        if (answer != MessageAnswer::Yes)
            return false;
    }
    if (state.data.buyerName.isEmpty()) {
        refuse(state, failureCaption(),
               QStringLiteral(
                   "\n买家姓名为必填项,不能为空,其它项如电话、地址、备注等,如果为空的话,缺省是按淘宝定单为准！\n"));
        return false;
    }
    if (!state.agentBuild() && state.data.buyerTel.size() < 7) {
        refuse(
            state, failureCaption(),
            QStringLiteral("\n买家电话为必填项,不能为空,其它项如地址、备注等,如果为空的话,缺省是按淘宝定单为准！\n"));
        return false;
    }
    const qint64 last = leadingInteger64(state.settings.read(settings::kRandId));
    if (!submissionSpacingAllows(last, context.currentTime())) {
        refuse(state, failureCaption(),
               QStringLiteral(
                   "\n您刚才已提交了一个定单,两次提交定单的时间间隔最少为5分钟,请慎重选片，然后再来提交定单！\n"));
        return false;
    }

    state.closeDetailPane();
    state.startOrderBrowsing();
    state.status.setStatusMode(2);
    if (!state.config().offline)
        context.start([&state, &context](PageExchange &exchange) { submissionWorker(state, context, exchange); });
    return true;
}

QList<QPair<QString, QString>> orderFormFields(const MainState &state)
{
    const bool agent = state.agentBuild();
    const bool subCard = state.shop.subCard != 0;
    const QString proxy = QString::number(state.config().proxyId);
    const QString card = state.login().loggedIn ? state.login().member.cardNumber : state.data.cardNumber;
    QList<QPair<QString, QString>> fields;
    if (agent && subCard)
        fields.append({QStringLiteral("proxy_id"), proxy});
    fields.append({QStringLiteral("member_card"), agent && !subCard ? proxy : card});
    QString selectRl = state.selectionView.totalText;
    selectRl.remove(QLatin1Char('G'));
    fields.append({QStringLiteral("name"), state.data.buyerName});
    fields.append({QStringLiteral("tel"), state.data.buyerTel});
    fields.append({QStringLiteral("addre"), state.data.buyerAddress});
    fields.append({QStringLiteral("select_yp"), formatIdList(state.draft.selected)});
    fields.append({QStringLiteral("hd_buy"), QString::number(std::max(state.data.diskSource, 0) + 1)});
    fields.append({QStringLiteral("hd_count"), QString::number(state.draft.diskCountChoice + 1)});
    fields.append({QStringLiteral("hd_type"), QString::number(state.draft.diskSizeChoice + 1)});
    fields.append({QStringLiteral("select_rl"), selectRl});
    fields.append({QStringLiteral("bz"), state.data.remark});
    fields.append({QStringLiteral("submit_tool_id"), proxy});
    return fields;
}

bool submissionWorker(MainState &state, WorkflowContext &context, PageExchange &exchange)
{
    const auto failed = [&] {
        context.onUi([&] {
            state.setOffline(true);
            state.ui().messageBox(QStringLiteral("【错误】提交定单失败"),
                                  QStringLiteral("请检查您的网络状况，然后重启Corvala，然后再提交定单!"));
        });
        return false;
    };

    QString page;
    QList<QPair<QString, QString>> fields;
    context.onUi([&] {
        page = serverPaths(state).orderPage(subCardPages(state));
        fields = orderFormFields(state);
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
    if (!exchange.ReadTableCells(u"return_order_num", true, rows) || rows.size() != 1)
        return failed();
    const QString number = trimText(rows.first().value(0));
    // An answer without a number records nothing that could be looked up.
    if (number.isEmpty())
        return failed();
    context.onUi([&] { recordSubmittedOrder(state, context, number); });
    return true;
}

void recordSubmittedOrder(MainState &state, WorkflowContext &context, const QString &number)
{
    const MainConfig &config = state.config();
    if (state.shop.localOrder == 1) {
        LocalOrder order;
        order.proxyId = config.proxyId;
        order.buyerName = state.data.buyerName;
        order.buyerTel = state.data.buyerTel;
        order.buyerAddress = state.data.buyerAddress;
        order.remark = state.data.remark;
        order.selected = state.draft.selected;
        for (const auto &[key, value] : orderFormFields(state)) {
            if (key == u"hd_buy")
                order.hdBuy = value;
            else if (key == u"hd_count")
                order.hdCount = value;
            else if (key == u"hd_type")
                order.hdType = value;
            else if (key == u"select_rl")
                order.selectRl = value;
        }
        writeLocalOrderFile(localOrderFilePath(config.documentsFolder, number, state.data.buyerName), order,
                            state.catalogue);
    }
    state.savePersonalRecord();

    state.chooseBrowsedOrder(number, false);
    state.data.keyword = orderKeywordText(number);

    HistoryRow row;
    row.orderNumber = number;
    row.films = QStringLiteral("%1部").arg(state.draft.selected.size());
    row.state = QStringLiteral("未付款");
    row.stateColour = HistoryLook::Unpaid;
    row.recipient = state.data.buyerName;
    row.telephone = state.data.buyerTel;
    addHistoryRow(state.historyList, row);
    state.historyList.Invalidate();

    const QString record = state.personalFile.path();
    const QString submitted = QString::fromUtf16(kSubmitOrderSection);
    const int count = state.settings.readInt(submitted, u"COUNT", 0, record) + 1;
    IniFile::writeStrings(record,
                          {{submitted, QStringLiteral("COUNT"), QString::number(count)},
                           {submitted, QStringLiteral("ORDER_%1").arg(count, 2, 10, QLatin1Char('0')), number}});
    state.settings.write(settings::kRandId, QString::number(context.currentTime()));

    WatchedSets &w = state.watched;
    for (int id : state.draft.selected) {
        w.markedWatched.erase(id);
        w.markedUnwatched.erase(id);
        w.byOrder.insert(id);
        if (FilmRecord *film = state.catalogue.find(id))
            film->watched = 1;
    }
    const QString already = QString::fromUtf16(kAlreadySection);
    state.personalFile.writeIdList(already, QString::fromUtf16(kUseSetKey), w.markedWatched);
    state.personalFile.writeIdList(already, QString::fromUtf16(kUunSetKey), w.markedUnwatched);
    state.personalFile.writeIdList(already, QString::fromUtf16(kSysSetKey), w.byOrder);
    state.personalFile.writeIdList(QString::fromUtf16(kTempOrderSection), QString::fromUtf16(kYpSetKey), {});

    state.startOrderBrowsing();
    state.filterCombo.setCurrentIndex(kFilterSelectedFilms);
    state.data.showWatched = 1;
    applyFilter(state);
    state.ui().loadDialogData();
    state.ui().messageBox(QStringLiteral("【恭喜】提交定单成功!"), QStringLiteral("定单号:%1").arg(number));
}

} // namespace corvala
