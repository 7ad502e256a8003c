#pragma once
// Small pieces the member workers share: how a wait ended, and the server's
// addresses for the current build.
#include "core/exchange/page_exchange.h"
#include "core/exchange/server_paths.h"

namespace corvala {

class MainState;
struct MemberContext;

enum class Arrival {
  Answer,            // the page with the stage's marker table arrived
  PageWithoutAnswer, // a page arrived, but without the marker table
  NoPage,            // time-out or transfer failure
};

// Waits for the stage's answer and tells the three endings apart: only a
// page that never came counts as the server being unreachable.
Arrival waitForAnswer(PageExchange &exchange, int stage, int timeoutMs);

// The same for a member worker: a page that never came marks the program
// offline (on the interface thread). True when a page came, with or without
// the answer.
bool answerArrived(MainState &state, MemberContext &context, PageExchange &exchange, int stage);

ServerPaths serverPaths(const MainState &state);
// The agent's member pages ("/tool2/") are used.
bool subCardPages(const MainState &state);

} // namespace corvala
