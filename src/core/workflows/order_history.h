#pragma once
// Order history: the order-state refresh (which ends with the automatic
// login) and browsing an order by double click with the order-details
// worker. The rules live in MainState's operations; here are the exchanges.
#include "core/workflows/workflow_context.h"

namespace corvala {

// Fills the history list from the personal record and, when asked for and
// not offline, starts the order-state refresh.
void fillHistory(WorkflowContext &context, bool refresh);

// The order-state refresh worker. False when it stopped early.
bool orderStateWorker(WorkflowContext &context, PageExchange &exchange);

// A double click on a row of the history list. Row -1 (below the last row)
// is ignored.
void onHistoryDoubleClick(WorkflowContext &context, int row);

// The order-details worker for the browsed order. False when it stopped
// early.
bool orderDetailsWorker(WorkflowContext &context, PageExchange &exchange);

} // namespace corvala
