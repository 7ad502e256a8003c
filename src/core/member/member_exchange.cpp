/*
 * Sorts out how a wait for a server page ended and derives page addresses and the sub-card choice
 * from the main state.
 */
#include "core/member/member_exchange.h"

#include "core/mainwindow/main_state.h"
#include "core/member/member_context.h"

namespace corvala {

Arrival waitForAnswer(PageExchange &exchange, int stage, int timeoutMs) {
  if (exchange.WaitForStage(stage, timeoutMs))
    return Arrival::Answer;
  // The wait failed, so the last transfer decides: if it went well, a page did come and the server
  // is reachable.
  return exchange.lastResult().ok ? Arrival::PageWithoutAnswer : Arrival::NoPage;
}

bool answerArrived(MainState &state, MemberContext &context, PageExchange &exchange, int stage) {
  if (waitForAnswer(exchange, stage, context.timeoutMs) != Arrival::NoPage)
    return true;
  // The result of the step is ignored: the caller gets false either way.
  context.interface([&] { state.offline = true; });
  return false;
}

ServerPaths serverPaths(const MainState &state) {
  return ServerPaths(state.config().baseUrl, state.config().proxyId, state.config().mainShopId);
}

bool subCardPages(const MainState &state) {
  return state.agentBuild() && state.shop.subCard != 0;
}

} // namespace corvala
