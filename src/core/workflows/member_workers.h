#pragma once
// Gives the main window its member side: the member commands, and the
// order-state refresh the start-up handshake starts at its end. The member
// workers run on the context's host like every other workflow.
namespace corvala {

class WorkflowContext;

// ctx must outlive the window's workers (the host joins them). Call before
// MainState::initialise().
void wireMemberWorkflows(WorkflowContext &ctx);

} // namespace corvala
