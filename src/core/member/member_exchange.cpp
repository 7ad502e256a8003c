#include "core/member/member_exchange.h"

#include "core/mainwindow/main_state.h"

namespace corvala {

Arrival waitForAnswer(PageExchange &exchange, int stage, int timeoutMs) {
  if (exchange.WaitForStage(stage, timeoutMs))
    return Arrival::Answer;
  return exchange.lastResult().ok ? Arrival::PageWithoutAnswer : Arrival::NoPage;
}

ServerPaths serverPaths(const MainState &state) {
  return ServerPaths(state.config().baseUrl, state.config().proxyId, state.config().mainShopId);
}

bool subCardPages(const MainState &state) {
  return state.agentBuild() && state.shop.subCard != 0;
}

} // namespace corvala
