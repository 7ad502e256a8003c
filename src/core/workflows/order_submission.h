#pragma once
// Order submission: the submit command, and the worker that fills and
// submits the shop's order form. The checks and the recording of a submitted
// order are MainState's operations.
#include "core/member/submission_rules.h"
#include "core/workflows/workflow_context.h"

namespace corvala {

// The submit button (ctl::SubmitButton). Returns true when the checks passed
// (the window is then in order-browsing mode, and the worker was started when
// the server is known).
bool onSubmitCommand(WorkflowContext &context);

// The worker. Returns true when the order was recorded.
bool submissionWorker(WorkflowContext &context, PageExchange &exchange);

} // namespace corvala
