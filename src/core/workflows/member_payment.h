#pragma once
// Paying the browsed order from the member card, and changing the card's
// password.
#include "core/workflows/workflow_context.h"

#include <QString>

namespace corvala {

// The agent form's number: the first value of the C library's generator
// seeded with the time in seconds, modulo 431.
int agentPayNumber(qint64 seconds);

// The pay button (ctl::PayButton): pays, or sends the member to the top-up
// page when the balance does not cover the order. Returns true when the
// payment worker started.
bool onPayCommand(WorkflowContext &context);
bool paymentWorker(WorkflowContext &context, PageExchange &exchange);

// The change-password button (ctl::PasswordButton): the password dialog with
// the old-password field, then the worker when it was confirmed.
void onChangePasswordCommand(WorkflowContext &context);
// After the dialog was confirmed (also after a default-password login).
void startPasswordChange(WorkflowContext &context, const QString &newPassword);
bool passwordChangeWorker(WorkflowContext &context, PageExchange &exchange);

} // namespace corvala
