#pragma once
// One running program per user: a lock file decides who is first; the first
// listens on a local socket, and a later start hands over what it was asked
// to do (come to the front, or open a measurement file) and then ends. Both
// live in the user's runtime folder.
//
// The socket carries one request per connection, one line of UTF-8:
// "raise\n" or "open <absolute path>\n".

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>

namespace sonvera {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // name: the per-user base name of lock and socket ("sonvera" for the
    // program; tests pass their own).
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first: it holds the lock and listens.
    // Otherwise the running one has been asked to come to the front and, with
    // a file, to open it (a relative name is made absolute here, where it
    // was given).
    bool acquire(const QString& fileToOpen = QString());
    // Takes the lock only: no listening, and a running instance is not asked
    // anything. For a tool that must not change the program's files while
    // the program runs; the lock is held until this object goes. False when
    // the program (or another such tool) holds it.
    bool lockOnly();
    bool isPrimary() const { return primary_; }
    QString socketName() const { return socketName_; }

    // Hands a request to the running instance; false when none took it.
    static bool notifyRunning(const QString& socketName, const QString& fileToOpen = QString(),
                              int timeoutMs = 1000);

  signals:
    // Another start asked this instance to come to the front.
    void raiseRequested();
    // Another start was given a measurement file (absolute path).
    void openRequested(const QString& fileName);

  private:
    void handle(const QByteArray& line);

    QString lockPath_;
    QString socketName_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    bool primary_ = false;
};

}  // namespace sonvera
