/*
 * Routes window events to the state, the selection layer and the workflows. The constructor
 * installs hooks and connections on the state's lists, start() picks the online or offline path,
 * and the on... handlers then turn control ids into calls. Handlers that change which films are
 * shown through a search or filter first withdraw the undo of the last disk fill. The tick hook
 * does the same for the customer's own ticks, using m_fillTicking to tell them from the fill's.
 */
#include "core/workflows/main_controller.h"

#include "core/exchange/page_exchange.h"
#include "core/mainwindow/control_ids.h"
#include "core/mainwindow/main_state.h"
#include "core/selection/disk_fill_command.h"
#include "core/selection/film_filter.h"
#include "core/selection/list_commands.h"
#include "core/selection/tick_rule.h"
#include "core/workflows/member_payment.h"
#include "core/workflows/member_session.h"
#include "core/workflows/order_history.h"
#include "core/workflows/order_submission.h"
#include "core/workflows/startup_handshake.h"
#include "core/workflows/workflow_context.h"

#include <QScopedValueRollback>

namespace corvala {

MainController::MainController(WorkflowContext &ctx, QObject *parent) : QObject(parent), m_ctx(ctx), m_state(ctx.state)
{
    // start() calls this only while it is set, so clearing or replacing it changes what an online
    // start does.
    onlineStart = [this] { startHandshake(); };
    // The handshake asks for the order states once it has filled the history
    // from the personal record.
    m_ctx.startOrderStateRefresh = [this] { startOrderStateRefresh(); };
    // The state's operations that change which films are shown run the
    // selection layer's filter.
    m_state.setFilterRule([](MainState &state) { applyFilter(state); });
    // Both hooks capture this controller, so the destructor has to clear them.
    m_state.filmList().SetItemCheckHook([this](int row, TickNotify notify) { onFilmTick(row, notify); });
    m_state.relatedList().SetItemCheckHook([this](int row, TickNotify notify) { onRelatedTick(row, notify); });
    // Qt drops these connections itself when the controller is destroyed, unlike the hooks above.
    connect(&m_state.filmList(), &CListCtrlData::notify, this, &MainController::onListNotify);
    connect(&m_state.relatedList(), &CListCtrlData::notify, this, &MainController::onListNotify);
    connect(&m_state.historyList(), &CListCtrlData::rowActivated, this, &MainController::onHistoryRowActivated);
}

MainController::~MainController()
{
    // The hooks call this controller; the state may outlive it.
    m_state.filmList().SetItemCheckHook({});
    m_state.relatedList().SetItemCheckHook({});
    m_state.setFilterRule({});
}

void MainController::start()
{
    // Must come first: the offline flag that selects the branch below is read after
    // initialisation.
    m_state.initialise();
    if (m_state.run().offline)
        m_state.offlineStart();
    else if (onlineStart)
        onlineStart();
    // Runs on both paths and does not wait for the handshake, which is only started above.
    m_state.showSidePages();
}

void MainController::startHandshake()
{
    // The job captures the context pointer rather than the controller, so it needs the context,
    // not this object, to stay alive while it runs.
    m_ctx.host.start(QStringLiteral("handshake"), [ctx = &m_ctx] { return runStartupHandshake(*ctx); });
}

void MainController::startOrderStateRefresh()
{
    // Without a server there are no order states to ask for, so no page exchange is started.
    if (m_state.run().offline)
        return;
    m_ctx.start([ctx = &m_ctx](PageExchange &page) { orderStateWorker(*ctx, page); });
}

void MainController::onCommand(int id)
{
    switch (id) {
    case ctl::Cancel:
        m_state.closeWindow(ctl::Cancel);
        return;
    case ctl::CheckButton:
        selectAllOrNone(m_state);
        return;
    case ctl::FillButton: {
        // Ticks made during the fill or its undo come back through onFilmTick. With the flag
        // raised they are not taken for the customer's, which would end the undo just being
        // offered. The guard restores the former value on leaving the case.
        const QScopedValueRollback ownTicks(m_fillTicking, true);
        fillOrUndoDiskFill(m_state);
        return;
    }
    case ctl::SearchButton:
        // The undo ends before the search changes the list; Enter in the keyword box keeps the
        // same order.
        endDiskFillUndo();
        searchKeyword(m_state);
        return;
    case ctl::OptionsButton:
        m_state.openSearchOptions();
        return;
    case ctl::WatchedButton:
        m_state.toggleWatchedRows();
        return;
    case ctl::HelpButton:
        m_state.toggleHelp();
        return;
    case ctl::CollapseButton:
        m_state.onCollapseButton();
        return;
    case ctl::LoginButton:
        onLoginCommand(m_ctx);
        return;
    case ctl::SubmitButton:
        onSubmitCommand(m_ctx);
        return;
    case ctl::PayButton:
        onPayCommand(m_ctx);
        return;
    case ctl::PasswordButton:
        onChangePasswordCommand(m_ctx);
        return;
    case ctl::AutoLogin:
        onAutoLoginSwitch(m_ctx);
        return;
    case ctl::ImportListCommand:
        importList(m_state);
        return;
    case ctl::ExportListCommand:
        exportList(m_state);
        return;
    // Ids without a case are ignored.
    default:
        return;
    }
}

void MainController::onEnter(int focusId)
{
    // Enter acts on the focused control: keyword box, password box or Ok. With the focus elsewhere
    // it does nothing.
    if (focusId == ctl::KeywordEdit) {
        endDiskFillUndo();
        searchKeyword(m_state);
    } else if (focusId == ctl::Password)
        onLoginCommand(m_ctx);
    else if (focusId == ctl::Ok)
        m_state.closeWindow(ctl::Ok);
}

void MainController::onComboSelChange(int id, int index)
{
    // The model takes the new index first, because the overload called below receives only the id.
    // An id without a model skips this step but is still handled.
    if (ComboModel *combo = m_state.combo(id))
        combo->setCurrentIndex(index);
    onComboSelChange(id);
}

void MainController::onComboSelChange(int id)
{
    // A new filter changes the films shown, so it ends the undo, then saves the dialog data before
    // filtering. Disk size and count only lead to a new capacity calculation and leave the undo
    // alone.
    if (id == ctl::FilterCombo) {
        endDiskFillUndo();
        m_state.saveDialogData();
        applyFilter(m_state);
    } else if (id == ctl::DiskSizeCombo || id == ctl::DiskCountCombo) {
        m_state.saveDialogData();
        m_state.recomputeCapacity();
    }
}

void MainController::onCheckBoxClicked(int id)
{
    // Saved before the switch, so that the handlers below run after the dialog data has been taken
    // over, whichever box was clicked.
    m_state.saveDialogData();
    switch (id) {
    case ctl::ShowWatched:
        // Of the boxes handled here, this is the one that ends the fill's undo.
        endDiskFillUndo();
        m_state.applyShowWatchedSwitch();
        break;
    case ctl::ShowRelated:
        m_state.applyShowRelatedSwitch();
        break;
    case ctl::ShowPlot:
        m_state.applyShowPlotSwitch();
        break;
    case ctl::AutoLogin:
        // Stores or removes the protected password digest of the automatic login.
        onAutoLoginSwitch(m_ctx);
        break;
    default:
        break;
    }
}

void MainController::onTimer(int id)
{
    if (id == TIMER_AUTOSAVE)
        m_state.autosave();
    else if (id == TIMER_PROGRESS)
        m_state.controls().advanceProgress();
}

void MainController::onIdle()
{
    // The button is refreshed after the state's idle work, so it reflects whatever that work
    // changed.
    m_state.idleUpdate();
    updateDiskFillButton(m_state);
}

void MainController::onControlHovered(int id)
{
    if (id == ctl::FillButton) {
        // The fill button serves both fill and undo, so its tip follows undoOffered.
        m_state.status().showTipText(
            m_state.diskFill().undoOffered
                ? QStringLiteral("点击“撤销填满”，取消刚才智能填满自动选中的影片")
                : QStringLiteral(
                      "点击“智能填满”，按电影列表当前的排序（点列头可改），自动选中放得下的未看过影片，把硬盘装满；"
                      "点击“已选容量”可查看分盘方案"));
    } else if (id == ctl::ListButton) {
        m_state.status().showTipText(
            QStringLiteral("“片单”：导入片单，自动找出并选中片单里的影片；导出片单，保存已选中的影片"));
    }
}

void MainController::endDiskFillUndo()
{
    m_state.endDiskFillUndo();
}

void MainController::onResized(int filmListWidth)
{
    m_state.resized(filmListWidth);
}

void MainController::onSearchOptionsConfirmed()
{
    // Confirming the options starts a new search, so the undo is withdrawn first, as for the
    // search button.
    endDiskFillUndo();
    confirmSearchOptions(m_state, m_searchChoice);
}

void MainController::onListNotify(const ListNotifyInfo &info)
{
    // Any other id is treated as the related list, which holds because the constructor connects
    // just these two lists to this slot.
    const bool films = info.controlId == ctl::FilmList;
    if (info.code == LN_LINKCLICK) {
        if (films)
            m_state.onFilmLinkClicked(info.row);
        else
            m_state.onRelatedLinkClicked(info.row);
    } else if (info.code == LN_SELCHANGED) {
        if (films)
            m_state.onFilmSelectionChanged(info);
        else
            m_state.onRelatedSelectionChanged(info);
    }
}

void MainController::onFilmTick(int row, TickNotify notify)
{
    // A tick that selects or drops a film, other than the fill's own, is the
    // customer's: it ends the fill's undo. Rows being filled in by a rebuild
    // change no film's selection.
    const int changed = onTickChanged(m_state, row, notify);
    // A result of 0 means no film's selection changed and leaves the undo in place. A non-zero
    // result is passed on only outside the fill button's own run.
    if (!m_fillTicking && changed != 0)
        m_state.tickOutsideDiskFill(changed);
}

void MainController::onRelatedTick(int row, TickNotify notify)
{
    // Related ticks go straight to the state, without consulting m_fillTicking here.
    m_state.onRelatedTickChanged(row, notify);
}

void MainController::onHistoryRowActivated(int row)
{
    onHistoryDoubleClick(m_ctx, row);
}

} // namespace corvala
