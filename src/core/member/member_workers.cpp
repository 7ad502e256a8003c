/*
 * Connects the member code to the exchange side by filling the hooks of MemberContext with calls
 * to the worker host. A worker started through member.start then runs under the host, and its
 * steps go through onUi.
 */
#include "core/member/member_workers.h"

#include "core/exchange/page_exchange.h"
#include "core/exchange/worker_context.h"
#include "core/mainwindow/main_state.h"
#include "core/member/member_context.h"
#include "core/member/member_session.h"
#include "core/member/order_history.h"

namespace corvala {

void attachMemberWorkers(MemberContext &member, ExchangeContext &exchange) {
  WorkerHost &host = exchange.host;
  // Options and time-out are copied here, so later changes to the exchange context do not reach
  // member workers.
  member.http = exchange.http;
  member.timeoutMs = exchange.timeouts.pageMs;
  member.startWorker = [&host, &member](MemberContext::Worker worker) {
    host.start(QStringLiteral("member"), [&member, worker = std::move(worker)] {
      // Built inside the task, so no two workers share a PageExchange.
      PageExchange page(member.http);
      worker(page);
      return 0;
    });
  };
  member.onInterface = [&host](const MemberContext::Step &step) { return host.onUi(step); };
  MainState &state = exchange.state;
  exchange.startOrderStateRefresh = [&state, &member] {
    // The handshake has just filled the list from the record.
    if (!state.offline)
      member.start([&state, &member](PageExchange &page) { orderStateWorker(state, member, page); });
  };
}

void wireMemberWorkflows(MainState &state, MemberContext &member, ExchangeContext &exchange) {
  member.dataFolder = state.config().dataFolder;
  attachMemberWorkers(member, exchange);
  installMemberCommands(state, member);
}

} // namespace corvala
