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
  PageExchange exchange(http);
  worker(exchange);
}

void MemberContext::interface(const Step &step) const {
  if (onInterface)
    onInterface(step);
  else
    step();
}

} // namespace corvala
