#include "core/workflows/workflow_context.h"

#include "core/exchange/cookie_share.h"
#include "core/mainwindow/main_state.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace corvala {

bool launchUpgraderCopy(const QString &programFile, const QString &copyPath, const QStringList &arguments)
{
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

WorkflowContext::WorkflowContext(MainState &s, WorkerHost &h)
    : state(s), host(h), paths(s.paths()), documentsFolder(s.config().documentsFolder),
      programVersion(s.config().programVersion), dataFolder(s.config().dataFolder)
{
    http.userAgent = HttpClient::userAgentFor(programVersion);
    http.cookies = std::make_shared<CookieShare>();
    http.abortFlag = host.abortFlag();
    tempFolder = QDir::tempPath();
    programFile = QCoreApplication::applicationFilePath();
}

void WorkflowContext::start(Worker worker)
{
    if (startWorker) {
        startWorker(std::move(worker));
        return;
    }
    host.start(QStringLiteral("member"), [this, worker = std::move(worker)] {
        PageExchange page(http);
        worker(page);
        return 0;
    });
}

qint64 WorkflowContext::currentTime() const
{
    return now ? now() : QDateTime::currentSecsSinceEpoch();
}

std::unique_ptr<PageExchange> WorkflowContext::newPageExchange() const
{
    return std::make_unique<PageExchange>(http);
}

QString WorkflowContext::documentsFile(const QString &name) const
{
    return QDir(documentsFolder).filePath(name);
}

} // namespace corvala
