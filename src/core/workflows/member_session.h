#pragma once
// Member login and logout, the login answer handling (also run by the
// automatic login at the end of the order-state refresh), the automatic-login
// switch and the card gauge.
#include "core/mainwindow/window_parts.h"
#include "core/workflows/workflow_context.h"

#include <QString>

#include <functional>

namespace corvala {

class MainState;

// Member functions exist in the main shop's build and in an agent build whose
// shop has its own member cards (SUB_CARD 1).
bool memberFunctionsAvailable(const MainState &state);

// The login page of the build for a card number and a password digest.
QString loginUrl(const MainState &state, const QString &card, const QString &digest);

// The login button, ctl::LoginButton (and Enter in the password edit): logs out at once, or starts
// the login worker.
void onLoginCommand(MainState &state, WorkflowContext &context);
void logout(MainState &state);

// The login worker: loads the login page (stage 12) and runs the answer
// handling. False when it stopped early (time-out: offline flag set).
bool loginWorker(MainState &state, WorkflowContext &context, PageExchange &exchange);

// The answer handling of a login page that the exchange has just published.
// Returns true when the member is logged in afterwards.
bool handleLoginAnswer(MainState &state, WorkflowContext &context, PageExchange &exchange);

// The automatic-login switch, ctl::AutoLogin: stores or removes VIP_LOGIN, VIP_CARD and the protected
// VIP_PWD in the personal record.
void onAutoLoginSwitch(MainState &state, WorkflowContext &context);
// Writes the three keys of the automatic login (protected digest).
void storeAutoLogin(MainState &state, const WorkflowContext &context);
void removeAutoLogin(MainState &state);
// Writes TEMP_ORDER/VIP_PWD as the protected form of the current digest (or
// removes it when no key is available).
void writeProtectedDigest(MainState &state, const WorkflowContext &context);

// "%sG" -> the number (every "G" removed, atof rule).
double gigabytes(const QString &text);
// The leading number of a disk-size combo entry ("2000G (2T)" -> 2000).
double diskSizeOf(const MainState &state, int index);

} // namespace corvala
