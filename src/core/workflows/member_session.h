#pragma once
// Member login and logout, the login answer (also read by the automatic
// login at the end of the order-state refresh) and the automatic-login
// switch. The rules live in MainState's operations; here are the exchanges.
#include "core/workflows/workflow_context.h"

namespace corvala {

// The login button, ctl::LoginButton (and Enter in the password edit): logs
// out at once, or starts the login worker.
void onLoginCommand(WorkflowContext &context);

// The login worker: loads the login page (stage 12) and hands its answer
// over. False when it stopped early (time-out: offline flag set).
bool loginWorker(WorkflowContext &context, PageExchange &exchange);

// The answer of a login page that the exchange has just published, read on
// the worker and applied in one step; a default password changed in the
// password dialog is sent after it. Returns true when the member is logged
// in afterwards.
bool handleLoginAnswer(WorkflowContext &context, PageExchange &exchange);

// The automatic-login switch, ctl::AutoLogin: stores or removes VIP_LOGIN,
// VIP_CARD and the protected VIP_PWD in the personal record.
void onAutoLoginSwitch(WorkflowContext &context);

} // namespace corvala
