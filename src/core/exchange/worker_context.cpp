#include "core/exchange/worker_context.h"

#include "core/catalogue/star_cache.h"
#include "core/catalogue/star_refresh.h"
#include "core/exchange/cookie_share.h"
#include "core/exchange/page_exchange.h"
#include "core/exchange/startup_handshake.h"
#include "core/mainwindow/main_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace corvala {

bool launchUpgraderCopy(const QString &programFile, const QString &copyPath, const QStringList &arguments) {
  if (programFile.isEmpty() || copyPath.isEmpty())
    return false;
  // The temporary folder is shared with other users: a file already there
  // that cannot be removed (someone else's, or a link they planted) must
  // never be started in place of our copy. Only a copy made just now, and
  // owned by us, is started.
  if (QFileInfo::exists(copyPath) || QFileInfo(copyPath).isSymLink()) {
    if (!QFile::remove(copyPath))
      return false;
  }
  if (!QFile::copy(programFile, copyPath))
    return false;
  const QFileInfo copy(copyPath);
  if (copy.isSymLink() || !copy.isFile())
    return false;
#ifdef Q_OS_UNIX
  if (copy.ownerId() != uint(::getuid()))
    return false;
#endif
  QFile(copyPath).setPermissions(QFile(programFile).permissions());
  // Started directly, never through a shell: the arguments are passed as
  // they are.
  return QProcess::startDetached(copyPath, arguments);
}

ExchangeContext::ExchangeContext(MainState &s, WorkerHost &h)
    : state(s), host(h), paths(s.config().baseUrl, s.config().proxyId, s.config().mainShopId),
      documentsFolder(s.config().documentsFolder), programVersion(s.config().programVersion) {
  http.userAgent = HttpClient::userAgentFor(programVersion);
  http.cookies = std::make_shared<CookieShare>();
  http.abortFlag = host.abortFlag();
  tempFolder = QDir::tempPath();
  programFile = QCoreApplication::applicationFilePath();
}

std::unique_ptr<PageExchange> ExchangeContext::newPageExchange() const {
  return std::make_unique<PageExchange>(http);
}

QString ExchangeContext::documentsFile(const QString &name) const {
  return QDir(documentsFolder).filePath(name);
}

void installExchangeWorkers(ExchangeContext &ctx) {
  ctx.state.setCommandHandler(MainState::kStartHandshake, [&ctx] {
    ctx.host.start(QStringLiteral("handshake"), [&ctx] { return runStartupHandshake(ctx); });
  });
  ctx.state.setCommandHandler(MainState::kStartStarWorker, [&ctx] {
    // A worker that cannot be started leaves the texts to the cache.
    if (!ctx.host.start(QStringLiteral("stars"), [&ctx] { return runStarWorker(ctx); }))
      readStarCache(ctx.documentsFile(QString::fromUtf16(kStarCacheFile)), ctx.state.catalogue);
  });
}

} // namespace corvala
