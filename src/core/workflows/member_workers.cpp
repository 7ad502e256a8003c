#include "core/workflows/member_workers.h"

#include "core/exchange/page_exchange.h"
#include "core/mainwindow/main_state.h"
#include "core/workflows/member_session.h"
#include "core/workflows/order_history.h"
#include "core/workflows/workflow_context.h"

namespace corvala {

void wireMemberWorkflows(WorkflowContext &ctx) {
  MainState &state = ctx.state;
  ctx.startOrderStateRefresh = [&state, &ctx] {
    // The handshake has just filled the list from the record.
    if (!state.offline)
      ctx.start([&state, &ctx](PageExchange &page) { orderStateWorker(state, ctx, page); });
  };
  installMemberCommands(state, ctx);
}

} // namespace corvala
