#pragma once
// Paying the browsed order from the member card, and changing the card's
// password.
#include "core/workflows/workflow_context.h"

#include <QString>

namespace corvala {

class MainState;

// Disk size of the order's disk-size choice x (disk-count choice + 1), in
// gigabytes: what a payment charges to the card.
double orderSizeGb(const MainState &state);

// The agent form's number: the first value of the C library's generator
// seeded with the time in seconds, modulo 431.
int agentPayNumber(qint64 seconds);

// The pay button (ctl::PayButton): pays, or sends the member to the top-up page when the balance
// does not cover the order. Returns true when the payment worker started.
bool onPayCommand(MainState &state, WorkflowContext &context);
bool paymentWorker(MainState &state, WorkflowContext &context, PageExchange &exchange);

// Where the member tops up the card; empty when the build has no such page or
// the shop's address is not an http or https address.
QString topUpUrl(const MainState &state);

// The change-password button (ctl::PasswordButton): the password dialog with the old-password field, then the
// worker when it was confirmed.
void onChangePasswordCommand(MainState &state, WorkflowContext &context);
// After the dialog was confirmed (also after a default-password login).
void startPasswordChange(MainState &state, WorkflowContext &context, const QString &newPassword);
bool passwordChangeWorker(MainState &state, WorkflowContext &context, PageExchange &exchange);

} // namespace corvala
