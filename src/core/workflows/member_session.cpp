#include "core/workflows/member_session.h"

#include "core/common/password_digest.h"
#include "core/common/text_rules.h"
#include "core/listviews/history_list_view.h"
#include "core/mainwindow/card_gauge.h"
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"
#include "core/member/digest_protection.h"
#include "core/member/password_rules.h"
#include "core/selection/film_filter.h"
#include "core/shell/ini_file.h"
#include "core/workflows/member_exchange.h"
#include "core/workflows/member_payment.h"
#include "core/workflows/order_history.h"
#include "core/workflows/order_submission.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvala {

namespace {

QString orderKey(int n)
{
    return QStringLiteral("ORDER_%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Moves the record used before any login to the member's name. A rename
// keeps the file whole; when it cannot be renamed (another file system) the
// copy is made first and the old file removed only once the copy exists.
bool moveRecord(const QString &from, const QString &to)
{
    if (QFile::rename(from, to))
        return true;
    if (!QFile::exists(from))
        return false;
    const QString temp = to + QStringLiteral(".part");
    QFile::remove(temp);
    if (!QFile::copy(from, temp))
        return false;
    if (!QFile::rename(temp, to)) {
        QFile::remove(temp);
        return false;
    }
    QFile::remove(from);
    return true;
}

void clearSelectionAndWatched(MainState &state)
{
    state.draft.selected.clear();
    state.watched = WatchedSets{};
    for (auto &[id, film] : state.catalogue) {
        film.watched = 0;
        film.selected = 0;
    }
    state.setTotalText(QStringLiteral("0.0G"));
}

// The personal record switch of a successful login. Returns true when the
// record of another member was replaced by this member's own.
bool switchPersonalRecord(MainState &state, const QString &cardId)
{
    const QString memberName = PersonalFile::fileNameForCard(cardId);
    const QString current = state.settings.read(settings::kCfgFile);
    const QString folder = state.config().documentsFolder;
    const QString memberPath = QDir(folder).filePath(memberName);

    if (memberName.compare(current, Qt::CaseInsensitive) == 0) {
        state.personalFile.writeNote(false, {}, {});
        return false;
    }
    if (current.compare(PersonalFile::defaultFileName(), Qt::CaseInsensitive) != 0) {
        state.settings.write(settings::kCfgFile, memberName);
        state.savePersonalRecord();
        state.personalFile.setPath(memberPath);
        clearSelectionAndWatched(state);
        state.applyPersonalRecord();
        state.personalFile.writeNote(false, {}, {});
        return true;
    }
    const QString defaultPath = state.personalFile.path();
    state.settings.write(settings::kCfgFile, memberName);
    state.personalFile.setPath(memberPath);
    if (!QFileInfo::exists(memberPath)) {
        moveRecord(defaultPath, memberPath);
    } else {
        QFile::remove(defaultPath);
        clearSelectionAndWatched(state);
        state.applyPersonalRecord();
        state.fillHistoryFromRecord();
    }
    state.personalFile.writeNote(false, {}, {});
    state.savePersonalRecord();
    return false;
}

void mergeOrderList(MainState &state, const QList<QStringList> &rows, bool switched)
{
    CListCtrlData &list = state.historyList;
    const QString record = state.personalFile.path();
    const QString section = QString::fromUtf16(kSubmitOrderSection);
    list.SetRedraw(false);
    QList<IniChange> changes;
    if (switched) {
        list.DeleteAllItems();
        changes.append({section, std::nullopt, std::nullopt});
        changes.append({section, QStringLiteral("COUNT"), QStringLiteral("0")});
    }
    int n = list.GetItemCount();
    for (const QStringList &cells : rows) {
        const std::optional<HistoryRow> row = historyRowFromAnswer(cells);
        // A row without an order number would match every row of the list.
        if (!row || row->orderNumber.isEmpty())
            continue;
        const int found = findHistoryRow(list, row->orderNumber);
        if (found >= 0) {
            setHistoryRowDetails(list, found, *row);
        } else {
            addHistoryRow(list, *row);
            ++n;
            changes.append({section, orderKey(n), row->orderNumber});
        }
    }
    changes.append({section, QStringLiteral("COUNT"), QString::number(n)});
    IniFile::writeStrings(record, changes);
    list.SetRedraw(true);
    list.Invalidate();
}

void mergeWatchedList(MainState &state, const QList<QStringList> &rows, bool switched)
{
    WatchedSets &w = state.watched;
    const QString already = QString::fromUtf16(kAlreadySection);
    if (switched) {
        w = WatchedSets{};
        w.markedWatched = state.personalFile.readIdList(already, QString::fromUtf16(kUseSetKey), state.catalogue);
        w.markedUnwatched = state.personalFile.readIdList(already, QString::fromUtf16(kUunSetKey), state.catalogue);
        for (auto &[id, film] : state.catalogue) {
            film.watched = w.markedWatched.count(id) ? 1 : 0;
            if (w.markedUnwatched.count(id))
                film.watched = 0;
        }
    }
    if (!rows.isEmpty() && !rows.first().isEmpty()) {
        const QString ids = trimText(rows.first().first());
        for (const QString &piece : ids.split(QLatin1Char(','))) {
            const int id = decimalValue(trimText(piece));
            w.markedWatched.erase(id);
            if (FilmRecord *film = state.catalogue.find(id)) {
                film->watched = 1;
                w.byOrder.insert(id);
                if (w.markedUnwatched.count(id))
                    film->watched = 0;
            }
        }
    }
    if (!state.data.autoLogin)
        applyFilter(state);
    state.personalFile.writeIdList(already, QString::fromUtf16(kUseSetKey), w.markedWatched);
    state.personalFile.writeIdList(already, QString::fromUtf16(kUunSetKey), w.markedUnwatched);
    state.personalFile.writeIdList(already, QString::fromUtf16(kSysSetKey), w.byOrder);
}

} // namespace

bool memberFunctionsAvailable(const MainState &state)
{
    return !state.agentBuild() || state.shop.subCard != 0;
}

QString loginUrl(const MainState &state, const QString &card, const QString &digest)
{
    return serverPaths(state).memberInfo(card, digest, subCardPages(state));
}

double gigabytes(const QString &text)
{
    QString number = text;
    number.remove(QLatin1Char('G'));
    return atofValue(number);
}

double diskSizeOf(const MainState &state, int index)
{
    return atofValue(state.diskSizeCombo.itemText(index));
}

void logout(MainState &state)
{
    state.logOut();
    state.controls().setWindowTitle(state.windowTitleFor(TitleMoment::LoggedOut));
    state.ui().loadDialogData();
}

void onLoginCommand(MainState &state, WorkflowContext &context)
{
    state.closeDetailPane();
    if (state.login().loggedIn) {
        logout(state);
        return;
    }
    state.ui().saveDialogData();
    state.setMemberCredentials(state.data.cardNumber, passwordDigest(state.data.password));
    if (state.run().offline) {
        state.ui().messageBox(QStringLiteral("【错误】您当前网络不通,不能登录"),
                              QStringLiteral("\n请检查您的网络状况，然后重启Corvala,再进行登录！\n"));
        return;
    }
    context.start([&state, &context](PageExchange &exchange) { loginWorker(state, context, exchange); });
}

bool loginWorker(MainState &state, WorkflowContext &context, PageExchange &exchange)
{
    QString url;
    context.onUi([&] { url = loginUrl(state, state.login().member.cardNumber, state.login().member.passwordDigest); });
    if (url.isEmpty()) // the window is closing
        return false;
    exchange.LoadPage(kStageReturnMemInfo, url);
    if (!answerArrived(state, context, exchange, kStageReturnMemInfo))
        return false;
    return handleLoginAnswer(state, context, exchange);
}

bool handleLoginAnswer(MainState &state, WorkflowContext &context, PageExchange &exchange)
{
    QList<QStringList> info, orders, watchedRows;
    const bool hasInfo = exchange.ReadTableCells(u"return_mem_info", true, info);
    const bool hasOrders = hasInfo && exchange.ReadTableCells(u"return_mem_order", true, orders);
    const bool hasWatched = hasInfo && exchange.ReadTableCells(u"return_already_set", true, watchedRows);

    bool loggedIn = false;
    bool askNewPassword = false;
    QString newPassword;
    context.onUi([&] {
        UiPort &ui = state.ui();
        if (!hasInfo) {
            ui.messageBox(QStringLiteral("【错误】会员登录失败！"),
                          QStringLiteral("请检查您的网络状况，然后重启Corvala，然后再重新登录"));
            return;
        }
        const std::map<QString, QString> map = PageExchange::TableToMap(info);
        const auto value = [&map](QStringView key) { return PageExchange::TableValue(map, key); };
        if (!map.count(QStringLiteral("login_success"))) {
            if (state.data.autoLogin) {
                removeAutoLogin(state);
                state.data.autoLogin = 0;
                state.setPasswordDigest(QString());
                ui.loadDialogData();
                ui.messageBox(QStringLiteral("【错误】会员自动登录失败！"), value(u"login_fail"));
            } else {
                ui.messageBox(QStringLiteral("【错误】会员登录失败！"), value(u"login_fail"));
            }
            return;
        }

        state.filmList.SetRedraw(false);
        const QString cardId = value(u"card_id");
        const bool switched = switchPersonalRecord(state, cardId);

        // The member's data is built aside and set together with the logged-in
        // flag and the login controls once the lists are merged.
        MemberData member = state.login().member;
        member.cardNumber = cardId;
        state.data.cardNumber = cardId;
        member.name = value(u"mem_name");
        member.cardCapacity = value(u"card_rl") + QLatin1Char('G');
        if (subCardPages(state))
            member.agentCapacity = value(u"proxy_rl") + QLatin1Char('G');
        member.telephone = value(u"mem_tel");
        if (state.data.buyerName.isEmpty())
            state.data.buyerName = member.name;
        if (state.data.buyerTel.isEmpty())
            state.data.buyerTel = member.telephone;

        if (hasOrders)
            mergeOrderList(state, orders, switched);
        if (hasWatched)
            mergeWatchedList(state, watchedRows, switched);

        const double card = gigabytes(member.cardCapacity);
        const double smallest = diskSizeOf(state, 0);
        const double largest = diskSizeOf(state, state.diskSizeCombo.count() - 1);
        state.controls().setGauge(ctl::CardGauge,
                                  cardGaugeState(state.controls().gauge(ctl::CardGauge), card - smallest >= 0, card,
                                                 largest, member.cardCapacity));

        state.logIn(member);
        state.personalFile.writeNote(true, member.name, member.cardNumber);
        state.controls().setWindowTitle(state.windowTitleFor(TitleMoment::LoggedIn, member.name));
        loggedIn = true;

        if (!state.data.autoLogin) {
            if (!isDefaultPasswordDigest(member.passwordDigest, state.config().defaultMemberPassword,
                                         member.cardNumber)) {
                state.openMemberCard();
                ui.messageBox(QString(), QStringLiteral("会员登录成功！"));
            } else {
                ui.messageBox(
                    QString(),
                    QStringLiteral("会员登录成功，您当前的密码为缺省密码，\n请修改密码，以保证您的账户安全！"));
                const PasswordDialogResult result = ui.openPasswordDialog(false);
                if (result.accepted) {
                    askNewPassword = true;
                    newPassword = result.newPassword;
                }
            }
        }
        state.filmList.SetRedraw(true);
        state.filmList.Invalidate();
        ui.loadDialogData();
    });
    if (askNewPassword)
        context.onUi([&] { startPasswordChange(state, context, newPassword); });
    return loggedIn;
}

void storeAutoLogin(MainState &state, const WorkflowContext &context)
{
    const QString record = state.personalFile.path();
    state.settings.write(settings::kVipLogin, 1, record);
    state.settings.write(settings::kVipCard, state.login().member.cardNumber, record);
    writeProtectedDigest(state, context);
}

void writeProtectedDigest(MainState &state, const WorkflowContext &context)
{
    const QString record = state.personalFile.path();
    const QString sealed = DigestProtector(context.dataFolder).protect(state.login().member.passwordDigest);
    // Without a usable key nothing is stored in place of the digest: the next
    // start then asks for the password instead of reading it in the clear.
    if (sealed.isEmpty())
        state.settings.remove(settings::kVipPwd, record);
    else
        state.settings.write(settings::kVipPwd, sealed, record);
}

void removeAutoLogin(MainState &state)
{
    const QString record = state.personalFile.path();
    state.settings.remove(settings::kVipLogin, record);
    state.settings.remove(settings::kVipCard, record);
    state.settings.remove(settings::kVipPwd, record);
}

void onAutoLoginSwitch(MainState &state, WorkflowContext &context)
{
    state.ui().saveDialogData();
    if (state.data.autoLogin)
        storeAutoLogin(state, context);
    else
        removeAutoLogin(state);
}

} // namespace corvala
