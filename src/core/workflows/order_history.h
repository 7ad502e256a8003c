#pragma once
// Order history: the list filled from the personal record, the order-state
// refresh (which ends with the automatic login), browsing an order by double
// click with the order-details worker.
#include "core/workflows/workflow_context.h"

#include <QString>
#include <QStringList>

namespace corvala {

class MainState;

// SUBMIT_ORDER/"ORDER_%02d" for 1..COUNT, each trimmed (empty ones kept).
QStringList storedOrderNumbers(const MainState &state);

// Fills the history list from the personal record and, when asked for and
// not offline, starts the order-state refresh.
void fillHistory(MainState &state, WorkflowContext &context, bool refresh);

// The order-state refresh worker. False when it stopped early.
bool orderStateWorker(MainState &state, WorkflowContext &context, PageExchange &exchange);

// Notification -1504 of the history list. Row -1 (below the last row) is
// ignored.
void onHistoryDoubleClick(MainState &state, WorkflowContext &context, int row);

// The order-details worker for the browsed order. False when it stopped
// early.
bool orderDetailsWorker(MainState &state, WorkflowContext &context, PageExchange &exchange);

// "定单号:%s".
QString orderKeywordText(const QString &orderNumber);

} // namespace corvala
