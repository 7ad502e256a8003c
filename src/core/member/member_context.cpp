/*
 * Uses the installed hooks for clock, workers and interface steps, or does the work directly when
 * a hook is unset.
 */
#include "core/member/member_context.h"

#include <QDateTime>

namespace corvala {

qint64 MemberContext::currentTime() const {
  return now ? now() : QDateTime::currentSecsSinceEpoch();
}

void MemberContext::start(Worker worker) {
  if (startWorker) {
    startWorker(std::move(worker));
    return;
  }
  // Here the worker has finished before start returns.
  PageExchange exchange(http);
  worker(exchange);
}

bool MemberContext::interface(const Step &step) const {
  if (onInterface)
    return onInterface(step);
  step();
  return true;
}

} // namespace corvala
