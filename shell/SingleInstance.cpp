#include "shell/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

namespace sonvera {

namespace {
constexpr char kRaise[] = "raise";
constexpr char kOpen[] = "open ";
// A request is one short line; anything longer is not ours.
constexpr qsizetype kMaxRequestBytes = 64 * 1024;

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

bool SingleInstance::acquire(const QString& fileToOpen) {
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // A lock left by a crashed run (its process is gone) is taken over.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(100)) {
        notifyRunning(socketName_,
                      fileToOpen.isEmpty() ? QString() : QFileInfo(fileToOpen).absoluteFilePath());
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
                // The line may arrive in pieces; it is complete at its '\n'.
                if (!s->canReadLine()) {
                    if (s->bytesAvailable() > kMaxRequestBytes) s->abort();
                    return;
                }
                QByteArray line = s->readLine(kMaxRequestBytes);
                line.chop(1);  // the '\n'
                handle(line);
                s->disconnectFromServer();
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    primary_ = true;
    return true;
}

bool SingleInstance::lockOnly() {
    lock_ = std::make_unique<QLockFile>(lockPath_);
    lock_->setStaleLockTime(0);
    primary_ = lock_->tryLock(100);
    return primary_;
}

void SingleInstance::handle(const QByteArray& line) {
    if (line == kRaise) {
        emit raiseRequested();
    } else if (line.startsWith(kOpen)) {
        const QString file = QString::fromUtf8(line.mid(qstrlen(kOpen)));
        emit raiseRequested();
        if (!file.isEmpty()) emit openRequested(file);
    }
}

bool SingleInstance::notifyRunning(const QString& socketName, const QString& fileToOpen,
                                   int timeoutMs) {
    QLocalSocket s;
    s.connectToServer(socketName);
    if (!s.waitForConnected(timeoutMs)) return false;
    const QByteArray line =
        fileToOpen.isEmpty() ? QByteArray(kRaise) : QByteArray(kOpen) + fileToOpen.toUtf8();
    s.write(line + '\n');
    const bool ok = s.waitForBytesWritten(timeoutMs);
    // Wait for the running instance to take the line (it hangs up), so the
    // request is not lost when this process ends at once.
    if (ok && s.state() == QLocalSocket::ConnectedState) s.waitForDisconnected(timeoutMs);
    return ok;
}

}  // namespace sonvera
