#include "core/workflows/main_controller.h"

#include "core/exchange/page_exchange.h"
#include "core/mainwindow/control_ids.h"
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"
#include "core/member/capacity.h"
#include "core/selection/film_filter.h"
#include "core/selection/tick_rule.h"
#include "core/workflows/member_payment.h"
#include "core/workflows/member_session.h"
#include "core/workflows/order_history.h"
#include "core/workflows/order_submission.h"
#include "core/workflows/startup_handshake.h"
#include "core/workflows/workflow_context.h"

namespace corvala {

MainController::MainController(WorkflowContext &ctx, QObject *parent) : QObject(parent), m_ctx(ctx), m_state(ctx.state)
{
    onlineStart = [this] { startHandshake(); };
    // The handshake asks for the order states once it has filled the history
    // from the personal record.
    m_ctx.startOrderStateRefresh = [this] { startOrderStateRefresh(); };
    connect(&m_state, &MainState::historyRowActivated, this, &MainController::onHistoryRowActivated);
}

void MainController::start()
{
    m_state.initialise();
    if (m_state.run().offline)
        m_state.offlineStart();
    else if (onlineStart)
        onlineStart();
    m_state.showSidePages();
}

void MainController::startHandshake()
{
    m_ctx.host.start(QStringLiteral("handshake"), [ctx = &m_ctx] { return runStartupHandshake(*ctx); });
}

void MainController::startOrderStateRefresh()
{
    if (m_state.run().offline)
        return;
    m_ctx.start([ctx = &m_ctx](PageExchange &page) { orderStateWorker(ctx->state, *ctx, page); });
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
    case ctl::SearchButton:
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
        onLoginCommand(m_state, m_ctx);
        return;
    case ctl::SubmitButton:
        onSubmitCommand(m_state, m_ctx);
        return;
    case ctl::PayButton:
        onPayCommand(m_state, m_ctx);
        return;
    case ctl::PasswordButton:
        onChangePasswordCommand(m_state, m_ctx);
        return;
    case ctl::AutoLogin:
        onAutoLoginSwitch(m_state, m_ctx);
        return;
    default:
        return;
    }
}

void MainController::onEnter(int focusId)
{
    if (focusId == ctl::KeywordEdit)
        searchKeyword(m_state);
    else if (focusId == ctl::Password)
        onLoginCommand(m_state, m_ctx);
    else if (focusId == ctl::Ok)
        m_state.closeWindow(ctl::Ok);
}

void MainController::onComboSelChange(int id)
{
    if (id == ctl::FilterCombo) {
        m_state.ui().saveDialogData();
        applyFilter(m_state);
    } else if (id == ctl::DiskSizeCombo || id == ctl::DiskCountCombo) {
        m_state.ui().saveDialogData();
        recomputeCapacity(m_state);
    }
}

void MainController::onCheckBoxClicked(int id)
{
    m_state.ui().saveDialogData();
    switch (id) {
    case ctl::ShowWatched:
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
        onAutoLoginSwitch(m_state, m_ctx);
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

void MainController::onHistoryRowActivated(int row)
{
    onHistoryDoubleClick(m_state, m_ctx, row);
}

} // namespace corvala
