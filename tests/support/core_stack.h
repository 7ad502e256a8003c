#pragma once
// The core a window runs on, built for a test without a window.

#include "core/exchange/worker_host.h"
#include "core/mainwindow/main_state.h"
#include "core/workflows/main_controller.h"
#include "core/workflows/workflow_context.h"

#include <memory>

namespace corvala::testing {

// Builds the state, a worker host whose workers run at once on the test's
// thread, the exchange context and the controller, replacing any built
// before: the old controller, context and host go first, since each refers
// to the old state. The controller runs no handshake on an online start
// unless the test gives it one.
inline void buildCore(const MainConfig &config, UiPort &ui, std::unique_ptr<MainState> &state,
                      std::unique_ptr<WorkerHost> &host, std::unique_ptr<WorkflowContext> &context,
                      std::unique_ptr<MainController> &controller)
{
    controller.reset();
    context.reset();
    host.reset();
    state = std::make_unique<MainState>(config, ui);
    host = std::make_unique<WorkerHost>(state.get(), true);
    context = std::make_unique<WorkflowContext>(*state, *host);
    controller = std::make_unique<MainController>(*context);
    controller->onlineStart = nullptr;
}

} // namespace corvala::testing
