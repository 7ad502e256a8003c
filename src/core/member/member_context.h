#pragma once
// What the member and order code needs beyond MainState: how workers start,
// how their steps reach the interface thread, the clock, the time-outs, the
// HTTP options of their page exchanges, and the few values of a member
// session that the main window does not keep.
#include "core/exchange/http_client.h"
#include "core/exchange/page_exchange.h"

#include <QString>

#include <functional>

namespace corvala {

class MainState;

struct MemberContext {
  using Worker = std::function<void(PageExchange &)>;
  using Step = std::function<void()>;

  // The program's per-user data folder: the key of the stored password
  // digest lives there (see DigestProtector).
  QString dataFolder;

  // Seconds since 1970-01-01 00:00 UTC; the system clock when unset.
  std::function<qint64()> now;

  // Every member exchange waits this long for its answer.
  int timeoutMs = PageExchange::kPageTimeoutMs;

  // Options of each worker's own PageExchange (shared cookies, user agent).
  HttpClient::Options http;

  // Starts a worker. Unset: the worker runs at once on the calling thread
  // with a PageExchange of its own (tests, and a build without threads).
  std::function<void(Worker)> startWorker;

  // Runs a step that reads or changes MainState (or shows a message) on the
  // interface thread and waits for it; false when the window is closing and
  // the step did not run. Unset: the step runs directly.
  std::function<bool(const Step &)> onInterface;

  // The digest of the new password between the password dialog and the
  // server's confirmation.
  QString newPasswordDigest;

  qint64 currentTime() const;
  void start(Worker worker);
  // False when the step did not run (the window is closing): the worker
  // then ends.
  bool interface(const Step &step) const;
};

} // namespace corvala
