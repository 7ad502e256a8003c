#pragma once
// Runs the member and order workers on the exchange workers' host: each
// worker on a thread of its own with a PageExchange of its own (the run's
// shared cookies and abort flag), every step that touches the window handed
// to the interface thread, and the order-state refresh started at the end of
// the start-up handshake.
namespace corvala {

class ExchangeContext;
struct MemberContext;
class MainState;

// Both contexts must outlive the window's workers (the host joins them).
void attachMemberWorkers(MemberContext &member, ExchangeContext &exchange);

// Everything the window's owner does to give the main window its member side:
// the per-user data folder of the state's configuration, the workers on the
// exchange host and the member commands. Call before MainState::initialise().
void wireMemberWorkflows(MainState &state, MemberContext &member, ExchangeContext &exchange);

} // namespace corvala
