#include "SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace sonvera {

namespace {
constexpr char kRaise[] = "raise\n";

QString runtimeDir() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir;
}

// The user's name keeps two users of one machine apart where the runtime
// folder is shared (the temporary folder).
QString userTag() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
    return user.isEmpty() ? QStringLiteral("user") : user;
}
}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent) {
    const QString base = name + QLatin1Char('-') + userTag();
    lockPath_ = QDir(runtimeDir()).filePath(base + QStringLiteral(".lock"));
    socketName_ = QDir(runtimeDir()).filePath(base + QStringLiteral(".socket"));
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

bool SingleInstance::acquire() {
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // A lock left by a crashed run (its process is gone) is taken over.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(100)) {
        notifyRunning(socketName_);
        primary_ = false;
        return false;
    }
    // The socket of a crashed run may still exist; we hold the lock, so it is stale.
    QLocalServer::removeServer(socketName_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(socketName_);
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (s->readAll().startsWith("raise")) emit raiseRequested();
                s->disconnectFromServer();
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    primary_ = true;
    return true;
}

bool SingleInstance::notifyRunning(const QString& socketName, int timeoutMs) {
    QLocalSocket s;
    s.connectToServer(socketName);
    if (!s.waitForConnected(timeoutMs)) return false;
    s.write(kRaise);
    const bool ok = s.waitForBytesWritten(timeoutMs);
    s.disconnectFromServer();
    return ok;
}

}  // namespace sonvera
