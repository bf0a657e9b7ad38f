#pragma once
// One running program per user: a lock file decides who is first; the first
// listens on a local socket, and a later start only tells it to come to the
// front and then ends. Both live in the user's runtime folder.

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
    // Otherwise the running one has been asked to raise its window.
    bool acquire();
    bool isPrimary() const { return primary_; }
    QString socketName() const { return socketName_; }

    // Asks the running instance to raise itself; false when none answered.
    static bool notifyRunning(const QString& socketName, int timeoutMs = 1000);

  signals:
    // Another start asked this instance to come to the front.
    void raiseRequested();

  private:
    QString lockPath_;
    QString socketName_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    bool primary_ = false;
};

}  // namespace sonvera
