#include "gui/shell/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace corvala {

namespace {

const QByteArray kRaiseRequest = "raise\n";
const QByteArray kRaiseAnswer = "ok\n";

QString lockPath(const QString &name)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(name + QStringLiteral(".lock"));
}

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent), m_name(name.isEmpty() ? defaultName() : name)
{}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultName()
{
    // The user (the numeric id cannot be faked through the environment) and
    // the desktop session, hashed so that the name is short and safe.
    QByteArray key;
#ifdef Q_OS_UNIX
    key += QByteArray::number(uint(::getuid()));
#else
    key += qgetenv("USERNAME");
#endif
    key += '|';
    key += qgetenv("WAYLAND_DISPLAY");
    key += '|';
    key += qgetenv("DISPLAY");
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("corvala-") + QString::fromLatin1(hash);
}

SingleInstance::Outcome SingleInstance::claim(int waitMs)
{
    // Held while checking and taking the name: a second start waits here
    // until the first one either listens or has given up. A lock whose
    // owner died is taken over by QLockFile.
    QLockFile lock(lockPath(m_name));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(waitMs))
        return askRunningInstance(waitMs) ? Outcome::OtherRaised : Outcome::Failed;

    if (askRunningInstance(waitMs))
        return Outcome::OtherRaised;

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    if (!m_server->listen(m_name)) {
        // Nobody answered on the name, so what is there was left behind by an
        // instance that no longer runs.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name)) {
            delete m_server;
            m_server = nullptr;
            return Outcome::Failed;
        }
    }
    return Outcome::First;
}

bool SingleInstance::askRunningInstance(int waitMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(waitMs))
        return false;
    socket.write(kRaiseRequest);
    if (!socket.waitForBytesWritten(waitMs))
        return false;
    // The answer says the window was raised; without it the other instance
    // may be hanging, but it still owns the name, so this start ends anyway.
    while (socket.bytesAvailable() < kRaiseAnswer.size() && socket.waitForReadyRead(waitMs)) {}
    return true;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine(64);
            if (line == kRaiseRequest) {
                emit raiseRequested();
                socket->write(kRaiseAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace corvala
